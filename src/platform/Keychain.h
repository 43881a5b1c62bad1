#pragma once
/*
 * The Keychain stand-in: generic-password items of a service, each named by an account and
 * carrying a label and data. The C functions act on the backend the program installed
 * (PlatformBackends.h) unless a test chose another, so the C secure library can keep its items here.
 * Statuses are the Security framework's values; "not found" is told apart from every failure.
 */
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    errSecSuccess = 0,
    errSecIO = -36,
    errSecParam = -50,
    errSecAllocate = -108,
    errSecInvalidOwnerEdit = -25244,
    errSecNotAvailable = -25291,
    errSecDuplicateItem = -25299,
    errSecItemNotFound = -25300,
    errSecInteractionNotAllowed = -25308,
    errSecDecode = -26275,
};

/* Copies an item's data. On success `*length` is the data's full length; the bytes are copied
 * only when they fit `capacity`, so a caller can tell an oversized item from a missing one. */
int32_t lumivane_keychain_copy(const char* service, const char* account, uint8_t* out, size_t capacity,
                               size_t* length);
/* errSecDuplicateItem when the item exists. */
int32_t lumivane_keychain_add(const char* service, const char* account, const char* label,
                              const uint8_t* data, size_t length);
/* errSecItemNotFound when the item does not exist. */
int32_t lumivane_keychain_update(const char* service, const char* account, const char* label,
                                 const uint8_t* data, size_t length);
int32_t lumivane_keychain_delete(const char* service, const char* account);
/* Deletes every matching item one by one through its item reference, the way round an item that
 * refuses a plain delete: the last non-zero status of those deletions, or the search's status. */
int32_t lumivane_keychain_delete_by_reference(const char* service, const char* account);

/* Called once per account of the service, in listing order; a non-zero return stops the walk. */
typedef int (*lumivane_keychain_account_fn)(void* context, const char* account);
/* errSecItemNotFound when the service holds no item. */
int32_t lumivane_keychain_list_accounts(const char* service, lumivane_keychain_account_fn fn, void* context);

#ifdef __cplusplus
} /* extern "C" */

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace lumivane {

// Bytes that may hold a secret: overwritten before the memory is given back.
class SecretBytes {
public:
    SecretBytes() = default;
    explicit SecretBytes(std::span<const uint8_t> bytes) : bytes_(bytes.begin(), bytes.end()) {}
    SecretBytes(const SecretBytes& other) : bytes_(other.bytes_) {}
    SecretBytes(SecretBytes&& other) noexcept : bytes_(std::move(other.bytes_)) {}
    SecretBytes& operator=(const SecretBytes& other);
    SecretBytes& operator=(SecretBytes&& other) noexcept;
    ~SecretBytes() { wipe(); }

    // Replaces the contents with `size` zero bytes, wiping the old ones first.
    void resize(size_t size);
    void assign(std::span<const uint8_t> bytes);
    void wipe();

    uint8_t* data() { return bytes_.data(); }
    const uint8_t* data() const { return bytes_.data(); }
    size_t size() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }
    std::span<const uint8_t> span() const { return bytes_; }
    bool operator==(const SecretBytes& other) const { return bytes_ == other.bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

void wipeMemory(void* memory, size_t size);

// One backend of generic-password items. Every call is safe from any thread.
class Keychain {
public:
    using Status = int32_t;

    virtual ~Keychain() = default;

    virtual Status copy(const std::string& service, const std::string& account, SecretBytes& data) = 0;
    virtual Status copyLabel(const std::string& service, const std::string& account, std::string& label) = 0;
    virtual Status add(const std::string& service, const std::string& account, const std::string& label,
                       std::span<const uint8_t> data) = 0;
    virtual Status update(const std::string& service, const std::string& account, const std::string& label,
                          std::span<const uint8_t> data) = 0;
    virtual Status remove(const std::string& service, const std::string& account) = 0;
    // No item here refuses a plain delete, so by default this is the same deletion.
    virtual Status removeByReference(const std::string& service, const std::string& account) {
        return remove(service, account);
    }
    // Accounts of the service, sorted; errSecItemNotFound when there are none.
    virtual Status accounts(const std::string& service, std::vector<std::string>& out) = 0;

    // The backend the C functions use: the file backend under the data folder unless one was set.
    static std::shared_ptr<Keychain> current();
    // Returns the previous backend; nullptr goes back to the installed backend.
    static std::shared_ptr<Keychain> setCurrent(std::shared_ptr<Keychain> keychain);
};

} // namespace lumivane
#endif
