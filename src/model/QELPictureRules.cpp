#include "model/QELPictureRules.h"

#include <algorithm>

namespace lumivane::QELPictureRules {

using P = KGDisplayCapturePreset;

namespace {
// H.264 decoders are built for at most 4096 pixels across (level 5.2).
constexpr int kWidestH264 = 4096;

// The widest picture a panel shows: a 4K-class panel (3840 to 4608) shows the 4096-wide Retina 4K
// picture too, which it scales.
int widestShown(int panelWidth) {
    if (panelWidth >= 3840 && panelWidth <= 4608) return std::max(panelWidth, 4096);
    return panelWidth;
}
} // namespace

std::optional<Refusal> cannotShow(KGDisplayCapturePreset preset, const Panel& panel) {
    const int width = values(preset).width;
    if (panel.width && width > widestShown(*panel.width)) return Refusal::panelTooSmall;
    if (!panel.supportsHEVC && width > kWidestH264) return Refusal::needsHEVC;
    return std::nullopt;
}

std::vector<KGDisplayCapturePreset> offered(const Panel& panel) {
    std::vector<P> list;
    const auto width = panel.width;
    if (width == 4480)
        list = {P::native45k60, P::retina4k60, P::smooth1440p60};
    else if (width && *width >= 3840 && *width <= 4608)
        list = {P::retina4k60, P::smooth1440p60};
    else if (!width || *width >= 5120)
        list = {P::native5k60Experimental, P::native5k, P::crisp2160p60, P::smooth1440p60};
    else
        list = {P::crisp2160p60, P::smooth1800p60, P::smooth1440p60, P::smooth1080p60};
    std::erase_if(list, [&](P preset) { return cannotShow(preset, panel).has_value(); });
    // A panel narrower than every picture still gets the smallest, which it scales down.
    if (list.empty()) list = {P::smooth1080p60};
    return list;
}

std::optional<Refusal> refusal(KGDisplayCapturePreset preset, const Panel& panel) {
    const auto list = offered(panel);
    if (std::find(list.begin(), list.end(), preset) != list.end()) return std::nullopt;
    if (auto reason = cannotShow(preset, panel)) return reason;
    return Refusal::notInMenu;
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
    // The engine's picture only where the receiver can show it; else the best one it can.
    const Panel panel{width, supportsHEVC};
    return cannotShow(fallback, panel) ? offered(panel).front() : fallback;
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
