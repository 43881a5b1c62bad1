#include "model/QELLoginItemRules.h"

#include <filesystem>
#include <string_view>

namespace lumivane::QELLoginItemRules {

namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// `folder` + "/" as a prefix, `folder` formed by joining path components.
bool inside(const std::string& path, const std::filesystem::path& folder) {
    return startsWith(path, folder.string() + "/");
}

bool canRegisterApp(const std::string& path, const std::string& home) {
    if (path.find("/AppTranslocation/") != std::string::npos) return false;
    if (startsWith(path, "/Volumes/")) return false;
    if (startsWith(path, "/Applications/")) return true;
    return inside(path, std::filesystem::path(home) / "Applications");
}

bool canRegisterProgram(const std::string& path, const std::string& home) {
    if (path.empty() || path.front() != '/') return false;
    // ".." could lead out of an installed folder into a build tree.
    if (std::filesystem::path(path).lexically_normal() != std::filesystem::path(path)) return false;
    if (startsWith(path, "/usr/") || startsWith(path, "/opt/")) return true;
    if (home.empty() || home.front() != '/') return false;
    return inside(path, (std::filesystem::path(home) / ".local").lexically_normal());
}

} // namespace

bool canRegister(const std::string& bundlePath, const std::string& home) {
    if (endsWith(bundlePath, ".app")) return canRegisterApp(bundlePath, home);
    return canRegisterProgram(bundlePath, home);
}

} // namespace lumivane::QELLoginItemRules
