#include "model/QELMovedCableRules.h"

namespace lumivane::QELMovedCableRules {

std::optional<std::string> target(const std::vector<IMac>& others, bool rememberedOnCable) {
    if (rememberedOnCable || others.size() != 1 || !others.front().paired) return std::nullopt;
    return others.front().id;
}

} // namespace lumivane::QELMovedCableRules
