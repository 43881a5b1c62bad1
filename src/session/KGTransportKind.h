#pragma once
#include "support/RawValueEnum.h"

namespace lumivane {

// The path kind of a session's next dial; stored by case name.
enum class KGTransportKind { thunderboltBridge, networkLink };

template <> struct EnumCases<KGTransportKind> {
    static constexpr std::array<std::pair<KGTransportKind, std::string_view>, 2> kCases{{
        {KGTransportKind::thunderboltBridge, "thunderboltBridge"},
        {KGTransportKind::networkLink, "networkLink"},
    }};
};

} // namespace lumivane
