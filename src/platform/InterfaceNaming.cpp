#include "platform/InterfaceNaming.h"

#include <net/if.h>

#include <cctype>
#include <filesystem>
#include <system_error>

namespace lumivane::InterfaceNaming {

namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Settings and links may name the bridge as a person writes it ("Bridge0").
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// Interface names are at most IFNAMSIZ-1 bytes, hold no '/' and are never "." or "..": anything
// else must not reach a path.
bool isPlainInterfaceName(std::string_view name) {
    if (name.empty() || name.size() >= IFNAMSIZ || name == "." || name == "..") return false;
    for (char c : name)
        if (c == '/' || c == '\0' || static_cast<unsigned char>(c) <= ' ') return false;
    return true;
}

constexpr std::string_view kThunderboltDriver = "thunderbolt-net";

} // namespace

std::string driverName(std::string_view name) {
    if (!isPlainInterfaceName(name)) return {};
    const auto link = std::filesystem::path("/sys/class/net") / std::string(name) / "device" / "driver";
    std::error_code error;
    const auto target = std::filesystem::read_symlink(link, error);
    if (error) return {};
    return target.filename().string();
}

bool isCableBridge(std::string_view name) {
    if (startsWithIgnoringCase(name, "bridge") || startsWithIgnoringCase(name, "thunderbolt")) return true;
    return driverName(name) == kThunderboltDriver;
}

bool isLinkLocalCableBridge(std::string_view name, std::string_view ip) {
    return startsWith(ip, "169.254.") && isCableBridge(name);
}

bool isEthernetStyle(std::string_view name) {
    return startsWith(name, "en") || startsWith(name, "eth");
}

bool isNetworkLinkPort(std::string_view name) {
    return isEthernetStyle(name) || startsWith(name, "wl") || isCableBridge(name);
}

bool isNeverALinkPort(std::string_view name) {
    return startsWith(name, "lo") || startsWith(name, "utun") || startsWith(name, "awdl") ||
           startsWith(name, "llw");
}

} // namespace lumivane::InterfaceNaming
