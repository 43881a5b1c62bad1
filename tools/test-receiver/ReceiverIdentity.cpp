#include "ReceiverIdentity.h"

#include <sodium.h>

namespace lumivane::testreceiver {

ReceiverIdentity::~ReceiverIdentity() {
    sodium_memzero(&identity_, sizeof identity_);
    sodium_memzero(&gate_, sizeof gate_);
    sodium_memzero(fixedCode_.data(), fixedCode_.size());
}

bool ReceiverIdentity::load(const std::string& service, const std::string& deviceName,
                            const std::optional<std::string>& fixedCode, std::string& error) {
    if (qel_sec_global_init() != 0) {
        error = "libsodium did not initialise";
        return false;
    }
    qel_keystore_init(&keystore_, service.c_str(), 0);
    if (qel_keystore_load_identity(&keystore_, deviceName.c_str(), &identity_) != 0) {
        error = "the receiver's identity could not be read or stored";
        return false;
    }
    qel_keystore_as_store(&keystore_, &store_);
    gate_ = {};
    if (fixedCode) {
        fixedCode_ = *fixedCode;
        gate_.fixed_code = fixedCode_.c_str();
    }
    return true;
}

std::string ReceiverIdentity::identifierHex() const {
    char hex[QEL_SEC_ID_HEX_LEN];
    qel_sec_id_hex(identity_.id, hex);
    return hex;
}

} // namespace lumivane::testreceiver
