#pragma once
#include "support/RawValueEnum.h"

namespace lumivane {

// How the receiver draws the stream; stored and sent as "opengl" or "metal".
enum class QELRendering { openGL, metal };

template <> struct EnumCases<QELRendering> {
    static constexpr std::array<std::pair<QELRendering, std::string_view>, 2> kCases{{
        {QELRendering::openGL, "opengl"},
        {QELRendering::metal, "metal"},
    }};
};

// The kind of connection of the first session: the Thunderbolt cable or the local network.
enum class QELConnection { thunderbolt, network };

template <> struct EnumCases<QELConnection> {
    static constexpr std::array<std::pair<QELConnection, std::string_view>, 2> kCases{{
        {QELConnection::thunderbolt, "thunderbolt"},
        {QELConnection::network, "network"},
    }};
};

} // namespace lumivane
