#include "platform/sim/FailingKeychain.h"

namespace lumivane {

FailingKeychain::FailingKeychain(Status status) {
    failAll(status);
}

void FailingKeychain::failAll(Status status) {
    for (auto op : {Operation::Copy, Operation::Add, Operation::Update, Operation::Delete,
                    Operation::DeleteByReference, Operation::List})
        failures_[op] = status;
}

std::optional<Keychain::Status> FailingKeychain::failure(Operation operation) const {
    auto it = failures_.find(operation);
    return it == failures_.end() ? std::nullopt : std::optional(it->second);
}

Keychain::Status FailingKeychain::copy(const std::string& service, const std::string& account,
                                       SecretBytes& data) {
    if (auto status = failure(Operation::Copy)) return count(), *status;
    return MemoryKeychain::copy(service, account, data);
}

Keychain::Status FailingKeychain::copyLabel(const std::string& service, const std::string& account,
                                            std::string& label) {
    if (auto status = failure(Operation::Copy)) return count(), *status;
    return MemoryKeychain::copyLabel(service, account, label);
}

Keychain::Status FailingKeychain::add(const std::string& service, const std::string& account,
                                      const std::string& label, std::span<const uint8_t> data) {
    if (auto status = failure(Operation::Add)) return count(), *status;
    return MemoryKeychain::add(service, account, label, data);
}

Keychain::Status FailingKeychain::update(const std::string& service, const std::string& account,
                                         const std::string& label, std::span<const uint8_t> data) {
    if (auto status = failure(Operation::Update)) return count(), *status;
    return MemoryKeychain::update(service, account, label, data);
}

Keychain::Status FailingKeychain::remove(const std::string& service, const std::string& account) {
    if (auto status = failure(Operation::Delete)) return count(), *status;
    return MemoryKeychain::remove(service, account);
}

Keychain::Status FailingKeychain::removeByReference(const std::string& service, const std::string& account) {
    if (auto status = failure(Operation::DeleteByReference)) return count(), *status;
    return MemoryKeychain::remove(service, account);
}

Keychain::Status FailingKeychain::accounts(const std::string& service, std::vector<std::string>& out) {
    if (auto status = failure(Operation::List)) return count(), *status;
    return MemoryKeychain::accounts(service, out);
}

} // namespace lumivane
