#include "platform/sim/MemoryKeychain.h"

namespace lumivane {

Keychain::Status MemoryKeychain::copy(const std::string& service, const std::string& account,
                                      SecretBytes& data) {
    count();
    std::lock_guard lock(mutex_);
    auto it = items_.find({service, account});
    if (it == items_.end()) return errSecItemNotFound;
    data = it->second.data;
    return errSecSuccess;
}

Keychain::Status MemoryKeychain::copyLabel(const std::string& service, const std::string& account,
                                           std::string& label) {
    count();
    std::lock_guard lock(mutex_);
    auto it = items_.find({service, account});
    if (it == items_.end()) return errSecItemNotFound;
    label = it->second.label;
    return errSecSuccess;
}

Keychain::Status MemoryKeychain::add(const std::string& service, const std::string& account,
                                     const std::string& label, std::span<const uint8_t> data) {
    count();
    std::lock_guard lock(mutex_);
    auto [it, inserted] = items_.try_emplace({service, account});
    if (!inserted) return errSecDuplicateItem;
    it->second.label = label;
    it->second.data.assign(data);
    return errSecSuccess;
}

Keychain::Status MemoryKeychain::update(const std::string& service, const std::string& account,
                                        const std::string& label, std::span<const uint8_t> data) {
    count();
    std::lock_guard lock(mutex_);
    auto it = items_.find({service, account});
    if (it == items_.end()) return errSecItemNotFound;
    it->second.label = label;
    it->second.data.assign(data);
    return errSecSuccess;
}

Keychain::Status MemoryKeychain::remove(const std::string& service, const std::string& account) {
    count();
    std::lock_guard lock(mutex_);
    return items_.erase({service, account}) ? errSecSuccess : errSecItemNotFound;
}

Keychain::Status MemoryKeychain::accounts(const std::string& service, std::vector<std::string>& out) {
    count();
    std::lock_guard lock(mutex_);
    out.clear();
    for (auto it = items_.lower_bound({service, ""}); it != items_.end() && it->first.first == service; ++it)
        out.push_back(it->first.second);
    return out.empty() ? errSecItemNotFound : errSecSuccess;
}

} // namespace lumivane
