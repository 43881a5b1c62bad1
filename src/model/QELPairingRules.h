#pragma once
#include "link/QELPairedReceiver.h"
#include "link/QELSecurityState.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace lumivane {

namespace QELPairingRules {

// Whether the live secure session is with `paired`: only an encrypted session counts; with the
// identifier stored for its receiver that decides, else the receiver's name.
bool sessionUses(const QELPairedReceiver& paired, const QELSecurityState& security,
                 const std::optional<std::vector<uint8_t>>& expectedID);

} // namespace QELPairingRules

} // namespace lumivane
