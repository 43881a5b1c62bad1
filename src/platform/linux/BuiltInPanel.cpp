#include "platform/BuiltInPanel.h"

#include "platform/linux/RandrScreen.h"

#include <fstream>
#include <sstream>
#include <system_error>

namespace lumivane::BuiltInPanel {

namespace {

constexpr unsigned long kLidSwitchBit = 1; // SW_LID is switch 0

bool hasEntries(const std::filesystem::path& directory) {
    std::error_code error;
    std::filesystem::directory_iterator it(directory, error);
    return !error && it != std::filesystem::directory_iterator();
}

} // namespace

bool panelOnline(const std::string& display) {
    if (display.empty()) return false;
    RandrScreen screen(display);
    if (!screen.connected()) return false;
    for (const auto& output : screen.outputs())
        if (RandrScreen::isBuiltinConnector(output.name)) return true;
    return false;
}

bool switchesIncludeLid(const std::string& capabilities) {
    std::istringstream words(capabilities);
    std::string last;
    for (std::string word; words >> word;)
        last = word;
    if (last.empty() || last.size() > 16 ||
        last.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    return (std::stoul(last, nullptr, 16) & kLidSwitchBit) != 0;
}

bool hasLid(const std::filesystem::path& root) {
    if (hasEntries(root / "proc/acpi/button/lid")) return true;
    std::error_code error;
    for (std::filesystem::directory_iterator it(root / "sys/class/input", error), end; !error && it != end;
         it.increment(error)) {
        std::ifstream in(it->path() / "capabilities/sw");
        std::string text;
        if (in && std::getline(in, text) && switchesIncludeLid(text)) return true;
    }
    return false;
}

} // namespace lumivane::BuiltInPanel
