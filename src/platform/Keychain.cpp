#include "platform/Keychain.h"

#include "platform/PlatformBackends.h"
#include "platform/ReplaceableShared.h"

#include <cstring>
#include <string.h>

namespace lumivane {

void wipeMemory(void* memory, size_t size) {
    if (memory && size) ::explicit_bzero(memory, size);
}

SecretBytes& SecretBytes::operator=(const SecretBytes& other) {
    if (this != &other) assign(other.bytes_);
    return *this;
}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
    if (this != &other) {
        wipe();
        bytes_ = std::move(other.bytes_);
    }
    return *this;
}

void SecretBytes::resize(size_t size) {
    wipe();
    bytes_.assign(size, 0);
}

void SecretBytes::assign(std::span<const uint8_t> bytes) {
    wipe();
    bytes_.assign(bytes.begin(), bytes.end());
}

void SecretBytes::wipe() {
    // The whole allocation, not only the used part: earlier contents may linger past size().
    wipeMemory(bytes_.data(), bytes_.capacity());
    bytes_.clear();
}

namespace {
ReplaceableShared<Keychain>& currentKeychain() {
    static ReplaceableShared<Keychain> instance(
        [] { return makeInstalledBackend(&PlatformBackends::keychain, "Keychain"); });
    return instance;
}
} // namespace

std::shared_ptr<Keychain> Keychain::current() {
    return currentKeychain().get();
}

std::shared_ptr<Keychain> Keychain::setCurrent(std::shared_ptr<Keychain> keychain) {
    return currentKeychain().replace(std::move(keychain));
}

} // namespace lumivane

using lumivane::Keychain;
using lumivane::SecretBytes;

namespace {
bool validName(const char* text) {
    return text != nullptr && text[0] != '\0';
}

// No exception may cross into C: an allocation failure becomes a status.
template <class F> int32_t guarded(F&& f) {
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return errSecAllocate;
    } catch (...) {
        return errSecIO;
    }
}
} // namespace

extern "C" int32_t lumivane_keychain_copy(const char* service, const char* account, uint8_t* out,
                                          size_t capacity, size_t* length) {
    if (!service || !validName(account) || !length || (capacity > 0 && !out)) return errSecParam;
    return guarded([&] {
        SecretBytes data;
        Keychain::Status status = Keychain::current()->copy(service, account, data);
        if (status != errSecSuccess) return status;
        *length = data.size();
        if (data.size() <= capacity && !data.empty()) std::memcpy(out, data.data(), data.size());
        return status;
    });
}

extern "C" int32_t lumivane_keychain_add(const char* service, const char* account, const char* label,
                                         const uint8_t* data, size_t length) {
    if (!service || !validName(account) || (length > 0 && !data)) return errSecParam;
    return guarded([&] {
        return Keychain::current()->add(service, account, label ? label : "", std::span(data, length));
    });
}

extern "C" int32_t lumivane_keychain_update(const char* service, const char* account, const char* label,
                                            const uint8_t* data, size_t length) {
    if (!service || !validName(account) || (length > 0 && !data)) return errSecParam;
    return guarded([&] {
        return Keychain::current()->update(service, account, label ? label : "", std::span(data, length));
    });
}

extern "C" int32_t lumivane_keychain_delete(const char* service, const char* account) {
    if (!service || !validName(account)) return errSecParam;
    return guarded([&] { return Keychain::current()->remove(service, account); });
}

extern "C" int32_t lumivane_keychain_delete_by_reference(const char* service, const char* account) {
    if (!service || !validName(account)) return errSecParam;
    return guarded([&] { return Keychain::current()->removeByReference(service, account); });
}

extern "C" int32_t lumivane_keychain_list_accounts(const char* service, lumivane_keychain_account_fn fn,
                                                   void* context) {
    if (!service || !fn) return errSecParam;
    return guarded([&] {
        std::vector<std::string> accounts;
        Keychain::Status status = Keychain::current()->accounts(service, accounts);
        if (status != errSecSuccess) return status;
        for (const auto& account : accounts)
            if (fn(context, account.c_str()) != 0) break;
        return status;
    });
}
