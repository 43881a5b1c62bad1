#pragma once
#include "XDriver.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lumivane::xdriver {

// The main screen (the primary output, else the first that shows a picture) and the display
// whose left edge is its right edge: an output or a RandR monitor.
std::optional<std::pair<Area, Area>> mainAndRight(const std::string& display);

} // namespace lumivane::xdriver
