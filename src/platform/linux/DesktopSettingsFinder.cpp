#include "platform/linux/DesktopSettingsFinder.h"

#include "platform/AtomicFile.h"

#include <QStandardPaths>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <sstream>

#include <unistd.h>

namespace lumivane::DesktopSettingsFinder {

namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 7> kDisplays{"gnome-display-panel.desktop",
                                                    "kcm_kscreen.desktop",
                                                    "xfce-display-settings.desktop",
                                                    "cinnamon-settings-display.desktop",
                                                    "mate-display-properties.desktop",
                                                    "lxqt-config-monitor.desktop",
                                                    "arandr.desktop"};
constexpr std::array<std::string_view, 3> kSharing{"gnome-sharing-panel.desktop", "krfb.desktop",
                                                   "vino-preferences.desktop"};
constexpr std::array<std::string_view, 6> kLoginItems{
    "gnome-session-properties.desktop",  "kcm_autostart.desktop",           "xfce-session-settings.desktop",
    "cinnamon-settings-startup.desktop", "mate-session-properties.desktop", "lxqt-config-session.desktop"};
constexpr std::array<std::string_view, 7> kKeyboardShortcuts{"gnome-keyboard-panel.desktop",
                                                             "kcm_keys.desktop",
                                                             "kcm_khotkeys.desktop",
                                                             "xfce-keyboard-settings.desktop",
                                                             "cinnamon-settings-keyboard.desktop",
                                                             "mate-keybinding.desktop",
                                                             "lxqt-config-globalkeyshortcuts.desktop"};

// Entries larger than this are no settings launcher.
constexpr std::uintmax_t kMaxEntryBytes = 256 * 1024;

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : text) {
        if (c == separator) {
            if (!part.empty()) parts.push_back(std::move(part));
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(std::move(part));
    return parts;
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The keys of the [Desktop Entry] group that decide whether and how the entry starts.
struct Entry {
    std::string exec;
    std::string tryExec;
    bool hidden = false;
    std::vector<std::string> onlyShowIn;
    std::vector<std::string> notShowIn;
};

std::optional<Entry> readEntry(const fs::path& path) {
    // Checked on the file opened, not before: something put in its place meanwhile is not waited on.
    const auto bytes = readWholeFileThroughLinks(path, kMaxEntryBytes, nullptr);
    if (!bytes) return std::nullopt;
    std::istringstream in(std::string(bytes->begin(), bytes->end()));
    Entry entry;
    bool inGroup = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inGroup) continue;
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        while (!key.empty() && key.back() == ' ')
            key.pop_back();
        if (!value.empty() && value.front() == ' ') value.erase(0, value.find_first_not_of(' '));
        if (key == "Exec")
            entry.exec = value;
        else if (key == "TryExec")
            entry.tryExec = value;
        else if (key == "Hidden")
            entry.hidden = value == "true";
        else if (key == "OnlyShowIn")
            entry.onlyShowIn = split(value, ';');
        else if (key == "NotShowIn")
            entry.notShowIn = split(value, ';');
    }
    return entry;
}

bool meantForThisDesktop(const Entry& entry) {
    const auto current = split(environment("XDG_CURRENT_DESKTOP"), ':');
    if (current.empty()) return true;
    const auto listed = [&](const std::vector<std::string>& names) {
        for (const auto& name : current)
            if (std::find(names.begin(), names.end(), name) != names.end()) return true;
        return false;
    };
    if (!entry.onlyShowIn.empty() && !listed(entry.onlyShowIn)) return false;
    return !listed(entry.notShowIn);
}

std::string executable(const std::string& program) {
    if (program.empty()) return {};
    if (program.front() == '/') {
        std::error_code error;
        return fs::is_regular_file(program, error) && ::access(program.c_str(), X_OK) == 0 ? program : "";
    }
    if (program.find('/') != std::string::npos) return {};
    return QStandardPaths::findExecutable(QString::fromStdString(program)).toStdString();
}

std::optional<DesktopSettingsApp> usable(std::string_view id, const fs::path& path) {
    const auto entry = readEntry(path);
    if (!entry || entry->hidden || !meantForThisDesktop(*entry)) return std::nullopt;
    if (!entry->tryExec.empty() && executable(entry->tryExec).empty()) return std::nullopt;
    auto argv = execArguments(entry->exec);
    if (!argv || argv->empty()) return std::nullopt;
    const std::string program = executable(argv->front());
    if (program.empty()) return std::nullopt;
    argv->front() = program;
    return DesktopSettingsApp{std::string(id), path, std::move(*argv)};
}

} // namespace

std::span<const std::string_view> candidates(SettingsPage page) {
    switch (page) {
    case SettingsPage::displays:
        return kDisplays;
    case SettingsPage::privacy:
        // No desktop's privacy settings govern what the program needs: the X server or the
        // compositor decides, and the program's own Permissions window says how.
        return {};
    case SettingsPage::sharing:
        return kSharing;
    case SettingsPage::loginItems:
        return kLoginItems;
    case SettingsPage::keyboardShortcuts:
        return kKeyboardShortcuts;
    }
    return {};
}

std::vector<fs::path> applicationDirectories() {
    std::vector<fs::path> out;
    std::string home = environment("XDG_DATA_HOME");
    if (home.empty() || home.front() != '/') {
        const std::string userHome = environment("HOME");
        if (!userHome.empty()) home = userHome + "/.local/share";
    }
    if (!home.empty()) out.push_back(fs::path(home) / "applications");
    std::string dirs = environment("XDG_DATA_DIRS");
    if (dirs.empty()) dirs = "/usr/local/share:/usr/share";
    for (const auto& dir : split(dirs, ':'))
        if (dir.front() == '/') out.push_back(fs::path(dir) / "applications");
    return out;
}

std::optional<DesktopSettingsApp> find(SettingsPage page) {
    const auto directories = applicationDirectories();
    for (std::string_view id : candidates(page)) {
        // The first directory holding the id decides, as with any desktop entry.
        for (const auto& directory : directories) {
            const fs::path path = directory / std::string(id);
            std::error_code error;
            if (!fs::exists(path, error)) continue;
            if (auto app = usable(id, path)) return app;
            break;
        }
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> execArguments(std::string_view exec) {
    std::vector<std::string> argv;
    std::string current;
    bool inArgument = false, quoted = false, hadQuotes = false;
    for (size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\') {
                if (i + 1 >= exec.size()) return std::nullopt;
                current += exec[++i];
            } else {
                current += c;
            }
            continue;
        }
        if (c == ' ' || c == '\t') {
            // An argument that was only a field code goes; a quoted empty one stays.
            if (inArgument && (!current.empty() || hadQuotes)) argv.push_back(std::move(current));
            current.clear();
            inArgument = hadQuotes = false;
            continue;
        }
        inArgument = true;
        if (c == '"') {
            quoted = hadQuotes = true;
        } else if (c == '%') {
            if (i + 1 >= exec.size()) return std::nullopt;
            const char code = exec[++i];
            if (code == '%') current += '%';
            // Field codes stand for files, URLs, the icon and the name: none are passed here.
        } else {
            current += c;
        }
    }
    if (quoted) return std::nullopt;
    if (inArgument && (!current.empty() || hadQuotes)) argv.push_back(std::move(current));
    return argv;
}

} // namespace lumivane::DesktopSettingsFinder
