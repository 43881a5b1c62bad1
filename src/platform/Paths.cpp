#include "platform/Paths.h"

#include "platform/AtomicFile.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace lumivane::paths {

namespace {
constexpr const char* kAppFolder = "Lumivane";

// An XDG variable counts only when it holds an absolute path, as the XDG rules say.
std::filesystem::path xdgOr(const char* variable, const char* fallbackUnderHome) {
    const char* value = std::getenv(variable);
    if (value && value[0] == '/') return value;
    return homeDir() / fallbackUnderHome;
}
} // namespace

std::filesystem::path homeDir() {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/tmp";
}

std::filesystem::path configDir() {
    return xdgOr("XDG_CONFIG_HOME", ".config") / kAppFolder;
}
std::filesystem::path appSupportDir() {
    return xdgOr("XDG_DATA_HOME", ".local/share") / kAppFolder;
}
std::filesystem::path keychainDir() {
    return appSupportDir() / "keychain";
}
std::filesystem::path logsDir() {
    return xdgOr("XDG_STATE_HOME", ".local/state") / kAppFolder / "Logs";
}

std::filesystem::path cacheDir() {
    return xdgOr("XDG_CACHE_HOME", ".cache") / kAppFolder;
}

std::filesystem::path executable() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
}

std::filesystem::path developmentSourceTree() {
    const auto program = executable();
    if (program.empty()) return {};
    // One line, a path; read without waiting on anything that is not a regular file.
    const auto bytes = readWholeFileThroughLinks(
        program.parent_path().parent_path() / "share" / "lumivane" / "source-tree", 4096, nullptr);
    if (!bytes) return {};
    std::string line(bytes->begin(), bytes->end());
    line = line.substr(0, line.find('\n'));
    if (line.empty() || line.front() != '/') return {};
    return line;
}

} // namespace lumivane::paths
