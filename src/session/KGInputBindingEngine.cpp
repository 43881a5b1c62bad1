#include "session/KGInputBindingEngine.h"

namespace lumivane::KGInputBindingEngine {

std::optional<uint32_t> modifierBit(uint16_t keyCode) {
    switch (keyCode) {
    case 54:
    case 55:
        return 8;
    case 56:
    case 60:
        return 4;
    case 58:
    case 61:
        return 2;
    case 59:
    case 62:
        return 1;
    default:
        return std::nullopt;
    }
}

} // namespace lumivane::KGInputBindingEngine
