#include "link/QELPairingStore.h"

#include "platform/Utf8.h"
#include "support/QELLog.h"

#include <nlohmann/json.hpp>

#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace lumivane {

namespace {
constexpr int kMaxListed = QEL_KEYSTORE_MAX_LISTED;

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
} // namespace

std::shared_ptr<QELPairingStore> QELPairingStore::shared() {
    static std::shared_ptr<QELPairingStore> instance = std::make_shared<QELPairingStore>(kService);
    return instance;
}

QELPairingStore::QELPairingStore(const std::string& service, std::shared_ptr<UserDefaults> defaults,
                                 HostNameSource hostNameSource)
    : keystore_(std::make_unique<qel_keystore>()), store_(std::make_unique<qel_sec_store>()),
      defaults_(std::move(defaults)),
      hostName_(hostNameSource ? std::move(hostNameSource) : HostNameSource(&QELPairingStore::hostName)) {
    // The library needs libsodium ready before anything else; a failure shows up as the first
    // identity load failing.
    (void)qel_sec_global_init();
    // The private key lives in locked memory with guard pages, kept out of swap and core dumps.
    identity_ = static_cast<qel_sec_identity*>(sodium_malloc(sizeof(qel_sec_identity)));
    if (!identity_) throw std::bad_alloc();
    std::memset(identity_, 0, sizeof *identity_);
    std::memset(store_.get(), 0, sizeof *store_);
    qel_keystore_init(keystore_.get(), service.c_str(), 0);
    store_->find = &QELPairingStore::findPeer;
    store_->save = &QELPairingStore::savePeer;
    store_->ud = this;
}

int32_t QELPairingStore::findPeer(void* self, const uint8_t id[16], uint8_t pubOut[32], char* nameOut) {
    auto* store = static_cast<QELPairingStore*>(self);
    std::lock_guard guard(store->lock_);
    return qel_keystore_find_peer(store->keystore_.get(), id, pubOut, nameOut);
}

int32_t QELPairingStore::savePeer(void* self, const uint8_t id[16], const uint8_t pub[32], const char* name) {
    auto* store = static_cast<QELPairingStore*>(self);
    std::lock_guard guard(store->lock_);
    return qel_keystore_save_peer(store->keystore_.get(), id, pub, name);
}

QELPairingStore::~QELPairingStore() {
    sodium_memzero(identity_, sizeof *identity_);
    sodium_free(identity_);
}

UserDefaults& QELPairingStore::defaults() const {
    return defaults_ ? *defaults_ : UserDefaults::standard();
}

std::string QELPairingStore::hostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "Mac";
    return name;
}

bool QELPairingStore::loadIdentity() {
    std::lock_guard guard(lock_);
    if (loaded_) return true;
    const std::string name = hostName_();
    loaded_ = qel_keystore_load_identity(keystore_.get(), name.c_str(), identity_) == 0;
    if (!loaded_)
        KGLog::connection().log("pairing: keychain unavailable (" + std::to_string(keystore_->last_status) +
                                ")");
    return loaded_;
}

std::vector<QELPairedReceiver> QELPairingStore::pairedReceivers() {
    std::vector<qel_keystore_peer> room(kMaxListed);
    int n = 0;
    {
        std::lock_guard guard(lock_);
        n = qel_keystore_list_peers(keystore_.get(), room.data(), kMaxListed);
    }
    std::vector<QELPairedReceiver> out;
    for (int i = 0; i < n; ++i) {
        const auto& peer = room[static_cast<size_t>(i)];
        out.push_back({hex(peer.id), validUtf8(peer.name),
                       std::chrono::system_clock::time_point(std::chrono::seconds(peer.paired_at))});
    }
    return out;
}

bool QELPairingStore::forget(const std::string& receiverID) {
    const std::string idText = lowercased(receiverID);
    auto bytes = data(idText);
    if (!bytes || bytes->size() != QEL_SEC_ID_LEN) {
        KGLog::connection().log("pairing: cannot forget " + logSafeField(receiverID) + ": not a key id");
        return false;
    }
    int deleted = 0;
    int32_t deleteStatus = 0;
    {
        std::lock_guard guard(lock_);
        deleted = qel_keystore_forget_peer(keystore_.get(), bytes->data());
        deleteStatus = keystore_->last_delete_status;
    }
    const auto listed = pairedReceivers();
    const bool stillListed =
        std::any_of(listed.begin(), listed.end(), [&](const QELPairedReceiver& r) { return r.id == idText; });

    if (deleted != 0 || stillListed) {
        KGLog::connection().log("pairing: forgetting " + idText + " failed (delete status " +
                                std::to_string(deleteStatus) +
                                ", still listed: " + (stillListed ? "true" : "false") + ")");
        return false;
    }
    long removed = 0;
    {
        std::lock_guard guard(hintsLock_);
        auto current = hints();
        removed = static_cast<long>(
            std::erase_if(current, [&](const auto& entry) { return lowercased(entry.second) == idText; }));
        defaults().setStringDictionary(kHintsKey, current);
    }
    KGLog::connection().log("pairing: forgot " + idText + " and " + std::to_string(removed) + " hint(s)");
    return true;
}

UserDefaults::StringDictionary QELPairingStore::hints() const {
    if (auto dictionary = defaults().stringDictionary(kHintsKey)) return *dictionary;
    // A dictionary stored in the general form counts when all its values are texts.
    if (auto json = defaults().json(kHintsKey); json && json->is_object()) {
        UserDefaults::StringDictionary out;
        for (const auto& [key, value] : json->items()) {
            if (!value.is_string()) return {};
            out[key] = value.get<std::string>();
        }
        return out;
    }
    return {};
}

std::optional<std::vector<uint8_t>> QELPairingStore::expectedReceiverID(const std::string& hint) const {
    if (hint.empty()) return std::nullopt;
    std::lock_guard guard(hintsLock_);
    const auto current = hints();
    auto it = current.find(validUtf8(hint));
    if (it == current.end()) return std::nullopt;
    return data(it->second);
}

void QELPairingStore::rememberReceiver(const std::string& hint, std::span<const uint8_t> id) {
    if (hint.empty()) return;
    std::lock_guard guard(hintsLock_);
    auto current = hints();
    current[validUtf8(hint)] = hex(id);
    defaults().setStringDictionary(kHintsKey, current);
}

bool QELPairingStore::allowUnencrypted() {
    auto& standard = UserDefaults::standard();
    if (auto flag = standard.boolValue(kAllowUnencryptedKey)) return *flag;
    // A stored 0 or 1 is a Boolean in the platform's property lists; every other value permits.
    if (auto number = standard.doubleValue(kAllowUnencryptedKey); number && (*number == 0 || *number == 1))
        return *number == 1;
    return true;
}

std::optional<std::vector<uint8_t>> QELPairingStore::data(std::string_view hex) {
    std::vector<uint8_t> out;
    out.reserve((hex.size() + 1) / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        int value = 0;
        for (size_t j = i; j < std::min(i + 2, hex.size()); ++j) {
            int digit = hexDigit(hex[j]);
            if (digit < 0) return std::nullopt;
            value = value << 4 | digit;
        }
        out.push_back(static_cast<uint8_t>(value));
    }
    return out;
}

std::string QELPairingStore::hex(std::span<const uint8_t> bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 0x0F];
    }
    return out;
}

} // namespace lumivane
