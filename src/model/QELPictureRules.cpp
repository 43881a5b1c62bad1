#include "model/QELPictureRules.h"

#include <algorithm>

namespace lumivane::QELPictureRules {

using P = KGDisplayCapturePreset;

std::vector<KGDisplayCapturePreset> offered(std::optional<int> panelWidth) {
    if (panelWidth == 4480) return {P::native45k60, P::retina4k60, P::smooth1440p60};
    if (panelWidth && *panelWidth >= 3840 && *panelWidth <= 4608) return {P::retina4k60, P::smooth1440p60};
    return {P::native5k60Experimental, P::native5k, P::crisp2160p60, P::smooth1440p60};
}

KGDisplayCapturePreset defaultPicture(bool supportsHEVC, std::optional<int> panelWidth,
                                      KGDisplayCapturePreset engineDefault) {
    // The 30 Hz 1440p picture is no longer offered as a starting point.
    const P fallback = engineDefault == P::standard1440p ? P::smooth1440p60 : engineDefault;
    if (!panelWidth) return fallback;
    const int width = *panelWidth;
    if (width == 4480) return supportsHEVC ? P::native45k60 : P::retina4k60;
    if (width >= 3840 && width <= 4608) return P::retina4k60;
    if (width >= 5120 && supportsHEVC) return P::native5k60Experimental;
    return fallback;
}

std::optional<std::map<std::string, std::string>>
migrated1440p(const std::map<std::string, std::string>& map) {
    const bool needed = std::any_of(map.begin(), map.end(),
                                    [](const auto& entry) { return entry.second == "standard1440p"; });
    if (!needed) return std::nullopt;
    auto result = map;
    for (auto& [key, value] : result)
        if (value == "standard1440p") value = "smooth1440p60";
    return result;
}

} // namespace lumivane::QELPictureRules
