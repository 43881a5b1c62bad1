#pragma once
#include "support/KGDisplayCapturePreset.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumivane {

// The picture a receiver starts with, and the one-time move of remembered 1440p pictures to 60 Hz.
namespace QELPictureRules {

// The pictures offered for a panel of this width (unknown: the 5K list), in menu order.
std::vector<KGDisplayCapturePreset> offered(std::optional<int> panelWidth);
KGDisplayCapturePreset defaultPicture(bool supportsHEVC, std::optional<int> panelWidth,
                                      KGDisplayCapturePreset engineDefault);
// The map with every "standard1440p" made "smooth1440p60"; absent when there was none to change.
std::optional<std::map<std::string, std::string>>
migrated1440p(const std::map<std::string, std::string>& map);

} // namespace QELPictureRules

} // namespace lumivane
