#include "ScreenSides.h"

#include "platform/linux/RandrScreen.h"

namespace lumivane::xdriver {

std::optional<std::pair<Area, Area>> mainAndRight(const std::string& display) {
    RandrScreen screen(display);
    const auto outputs = screen.outputs();
    if (outputs.empty()) return std::nullopt;
    const ScreenRect main = outputs.front().area;
    std::vector<ScreenRect> candidates;
    for (const auto& output : outputs)
        candidates.push_back(output.area);
    for (const auto& monitor : screen.monitors())
        candidates.push_back(monitor.area);
    for (const auto& area : candidates)
        if (area.x == main.x + main.width && area.y < main.y + main.height && area.y + area.height > main.y)
            return std::pair{Area{main.x, main.y, main.width, main.height},
                             Area{area.x, area.y, area.width, area.height}};
    return std::nullopt;
}

} // namespace lumivane::xdriver
