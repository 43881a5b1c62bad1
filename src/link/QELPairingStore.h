#pragma once
#include "link/QELPairedReceiver.h"
#include "platform/UserDefaults.h"
#include "secure/qel_keystore.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumivane {

// The one owner of pairing state: this Mac's identity and the paired receivers (in the Keychain
// through the keystore), the hints that tell which receiver identity a dialled name should
// present, and the permission to use unencrypted connections. Secure links build their C
// sessions over identity() and store().
class QELPairingStore final {
public:
    static constexpr const char* kService = "com.vellacor.lumivane.pairing";
    static constexpr const char* kHintsKey = "qel.pairedReceiverHints";
    static constexpr const char* kAllowUnencryptedKey = "qel.allowUnencryptedConnections";

    using HostNameSource = std::function<std::string()>;

    static std::shared_ptr<QELPairingStore> shared();

    // Without `defaults` the standard user defaults are used (as they are at each call); without
    // `hostName` the device name is this machine's host name.
    explicit QELPairingStore(const std::string& service, std::shared_ptr<UserDefaults> defaults = nullptr,
                             HostNameSource hostNameSource = {});
    ~QELPairingStore();
    QELPairingStore(const QELPairingStore&) = delete;
    QELPairingStore& operator=(const QELPairingStore&) = delete;

    // Makes sure identity() holds this Mac's identity; a failed load is tried again next time.
    bool loadIdentity();
    // Newest first, at most 64; empty when the Keychain cannot be listed. Names are valid UTF-8
    // (invalid bytes shown as U+FFFD); the stored bytes stay as they are.
    std::vector<QELPairedReceiver> pairedReceivers();
    // Removes one paired receiver and every hint that points at it.
    bool forget(const std::string& receiverID);
    // A hint that is not UTF-8 is stored and looked up with its invalid bytes replaced
    // (validUtf8), so a receiver with such a name still reads as paired.
    std::optional<std::vector<uint8_t>> expectedReceiverID(const std::string& hint) const;
    void rememberReceiver(const std::string& hint, std::span<const uint8_t> id);

    static bool allowUnencrypted();
    // Two characters a byte from the start, a last single one on its own; none when any chunk is
    // not hexadecimal. The empty text gives empty bytes.
    static std::optional<std::vector<uint8_t>> data(std::string_view hex);
    static std::string hex(std::span<const uint8_t> bytes);
    // gethostname(), or "Mac" when there is none.
    static std::string hostName();

    // The keystore itself: whoever calls into it directly takes keystoreLock() first.
    qel_keystore* keystore() { return keystore_.get(); }
    std::mutex& keystoreLock() { return lock_; }
    qel_sec_identity* identity() { return identity_; }
    // The peer store the secure sessions consult: the keystore's, under keystoreLock().
    qel_sec_store* store() { return store_.get(); }

private:
    UserDefaults& defaults() const;
    UserDefaults::StringDictionary hints() const;
    static int32_t findPeer(void* self, const uint8_t id[16], uint8_t pubOut[32], char* nameOut);
    static int32_t savePeer(void* self, const uint8_t id[16], const uint8_t pub[32], const char* name);

    std::unique_ptr<qel_keystore> keystore_;
    qel_sec_identity* identity_ = nullptr; // in guarded memory, wiped on release
    std::unique_ptr<qel_sec_store> store_;
    // Serialises every keystore call and every read of its status fields: the sessions of
    // different links reach the keystore from their own threads, and each call overwrites the
    // shared last_status. It also guards the one-time identity load.
    std::mutex lock_;
    bool loaded_ = false;
    std::shared_ptr<UserDefaults> defaults_;
    HostNameSource hostName_;
    // Hints are read, changed and written back whole; one writer at a time keeps every change.
    mutable std::mutex hintsLock_;
};

} // namespace lumivane
