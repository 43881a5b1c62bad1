#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lumivane::xdriver {

// One line of the program's screen map: "<x> <y> <width> <height> <kind> <text>", in screen
// pixels; the text runs to the end of the line.
struct MapItem {
    int x = 0, y = 0, width = 0, height = 0;
    std::string kind;
    std::string text;
};

std::vector<MapItem> readScreenMap(const std::filesystem::path& file);
// The last item whose text is `text` (and, when given, whose kind is `kind`); a control (button,
// check, field, menu item) before a label or window of that text.
std::optional<MapItem> findItem(const std::vector<MapItem>& items, const std::string& text,
                                const std::string& kind = {});
// The items of one window: those after its "window <name>" line, up to the next window's line.
std::vector<MapItem> itemsOfWindow(const std::vector<MapItem>& items, const std::string& window);

} // namespace lumivane::xdriver
