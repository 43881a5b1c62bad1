#include "ScreenMap.h"

#include <fstream>
#include <sstream>

namespace lumivane::xdriver {

std::vector<MapItem> readScreenMap(const std::filesystem::path& file) {
    std::vector<MapItem> items;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        MapItem item;
        if (!(fields >> item.x >> item.y >> item.width >> item.height >> item.kind)) continue;
        std::getline(fields, item.text);
        if (!item.text.empty() && item.text.front() == ' ') item.text.erase(0, 1);
        items.push_back(std::move(item));
    }
    return items;
}

std::optional<MapItem> findItem(const std::vector<MapItem>& items, const std::string& text,
                                const std::string& kind) {
    // What a person clicks: a control before a label or a window of the same text.
    std::optional<MapItem> passive;
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (it->text != text || (!kind.empty() && it->kind != kind)) continue;
        if (it->kind != "label" && it->kind != "window") return *it;
        if (!passive) passive = *it;
    }
    return passive;
}

std::vector<MapItem> itemsOfWindow(const std::vector<MapItem>& items, const std::string& window) {
    std::vector<MapItem> inside;
    bool in = false;
    for (const auto& item : items) {
        if (item.kind == "window") {
            in = item.text == window;
            continue;
        }
        if (in) inside.push_back(item);
    }
    return inside;
}

} // namespace lumivane::xdriver
