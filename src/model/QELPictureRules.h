#pragma once
#include "support/KGDisplayCapturePreset.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumivane {

// The pictures a receiver can show, the one it starts with, and the one-time move of remembered
// 1440p pictures to 60 Hz.
namespace QELPictureRules {

// What a receiver reported of its panel and its decoder; unknown width: nothing reported.
struct Panel {
    std::optional<int> width;
    bool supportsHEVC = true;
};

// Why a picture is not offered for a panel.
enum class Refusal {
    notInMenu,     // the panel shows it, but its menu lists other pictures
    panelTooSmall, // wider than the panel
    needsHEVC,     // wider than H.264 decoders go (4096), and the receiver decodes no HEVC
};

// The pictures offered for a panel (unknown width: the 5K list), in menu order: never one wider
// than the panel, and none past 4096 pixels for a receiver without HEVC.
std::vector<KGDisplayCapturePreset> offered(const Panel& panel);
inline std::vector<KGDisplayCapturePreset> offered(std::optional<int> panelWidth) {
    return offered(Panel{panelWidth});
}
// Absent when the panel can show the picture at all (it may still not be in its menu).
std::optional<Refusal> cannotShow(KGDisplayCapturePreset preset, const Panel& panel);
// Absent when the picture is offered.
std::optional<Refusal> refusal(KGDisplayCapturePreset preset, const Panel& panel);

KGDisplayCapturePreset defaultPicture(bool supportsHEVC, std::optional<int> panelWidth,
                                      KGDisplayCapturePreset engineDefault);
// The map with every "standard1440p" made "smooth1440p60"; absent when there was none to change.
std::optional<std::map<std::string, std::string>>
migrated1440p(const std::map<std::string, std::string>& map);

} // namespace QELPictureRules

} // namespace lumivane
