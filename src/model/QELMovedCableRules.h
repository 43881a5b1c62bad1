#pragma once
#include <optional>
#include <string>
#include <vector>

namespace lumivane {

// Whether the Thunderbolt cable now leads to another iMac that the sender should follow.
namespace QELMovedCableRules {

struct IMac {
    std::string id; // receiver key
    bool paired = false;
};

// The one paired iMac on the cable other than the remembered one, when the remembered one is not
// on it; an unpaired iMac or a choice of several is left to the person.
std::optional<std::string> target(const std::vector<IMac>& others, bool rememberedOnCable);

} // namespace QELMovedCableRules
} // namespace lumivane
