#pragma once
#include "support/RawValueEnum.h"

namespace lumivane {

// A named bundle of stream settings remembered per receiver.
enum class KGDisplayProfile { work5K, lowLatency, presentation };

template <> struct EnumCases<KGDisplayProfile> {
    static constexpr std::array<std::pair<KGDisplayProfile, std::string_view>, 3> kCases{{
        {KGDisplayProfile::work5K, "work5K"},
        {KGDisplayProfile::lowLatency, "lowLatency"},
        {KGDisplayProfile::presentation, "presentation"},
    }};
};

} // namespace lumivane
