#pragma once
#include "secure/qel_keystore.h"
#include "secure/qel_secure.h"

#include <optional>
#include <string>

namespace lumivane::testreceiver {

// The receiver's long-lived secure state: its identity and paired senders in the keystore
// (under its own Keychain service) and the pairing gate that every connection shares, so one
// code, one failure count and one lock hold across connections.
class ReceiverIdentity {
public:
    ReceiverIdentity() = default;
    ~ReceiverIdentity();
    ReceiverIdentity(const ReceiverIdentity&) = delete;
    ReceiverIdentity& operator=(const ReceiverIdentity&) = delete;

    // Loads the identity, or makes and stores one. False with `error` set on failure.
    bool load(const std::string& service, const std::string& deviceName,
              const std::optional<std::string>& fixedCode, std::string& error);

    const qel_sec_identity* identity() const { return &identity_; }
    const qel_sec_store* store() const { return &store_; }
    qel_sec_gate* gate() { return &gate_; }
    std::string identifierHex() const;

private:
    qel_keystore keystore_{};
    qel_sec_store store_{};
    qel_sec_identity identity_{};
    qel_sec_gate gate_{};
    std::string fixedCode_;
};

} // namespace lumivane::testreceiver
