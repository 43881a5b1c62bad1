#include "platform/linux/XdgAutostartLoginItem.h"

#include "platform/AtomicFile.h"
#include "platform/Paths.h"

#include <cstdlib>
#include <sstream>
#include <sys/stat.h>

namespace lumivane {

namespace {

constexpr const char* kFileName = "lumivane-sender.desktop";
// An entry is a few lines; anything far larger is not one of ours.
constexpr size_t kMaxEntryBytes = 64 * 1024;

std::filesystem::path configHome() {
    const char* value = std::getenv("XDG_CONFIG_HOME");
    if (value && value[0] == '/') return value;
    return paths::homeDir() / ".config";
}

// The value of `key` in the [Desktop Entry] group, undecoded; absent when missing.
std::optional<std::string> entryValue(const std::string& text, std::string_view key) {
    std::istringstream lines(text);
    std::string line;
    bool inEntry = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.front() == '[') {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry || line.size() <= key.size() || line.compare(0, key.size(), key) != 0) continue;
        auto rest = std::string_view(line).substr(key.size());
        while (!rest.empty() && rest.front() == ' ')
            rest.remove_prefix(1);
        if (rest.empty() || rest.front() != '=') continue;
        rest.remove_prefix(1);
        while (!rest.empty() && rest.front() == ' ')
            rest.remove_prefix(1);
        return std::string(rest);
    }
    return std::nullopt;
}

// Read without waiting on whatever is there (a FIFO would hold the start for ever); a link is
// followed, as the desktop follows it.
std::optional<std::string> readFile(const std::filesystem::path& path) {
    const auto bytes = readWholeFileThroughLinks(path, kMaxEntryBytes, nullptr);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

} // namespace

XdgAutostartLoginItem::XdgAutostartLoginItem() : XdgAutostartLoginItem(defaultFile(), paths::executable()) {}

XdgAutostartLoginItem::XdgAutostartLoginItem(std::filesystem::path file, std::filesystem::path program)
    : file_(std::move(file)), program_(std::move(program)) {}

std::filesystem::path XdgAutostartLoginItem::defaultFile() {
    return configHome() / "autostart" / kFileName;
}

std::optional<std::string> XdgAutostartLoginItem::execValue(std::string_view program) {
    if (program.empty()) return std::nullopt;
    std::string quoted = "\"";
    for (char c : program) {
        const auto byte = static_cast<unsigned char>(c);
        // Line breaks and other control characters have no quoted form in an Exec line.
        if (byte < 0x20 || byte == 0x7f) return std::nullopt;
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    // The file's own string escapes come on top of the Exec quoting.
    std::string value;
    for (char c : quoted) {
        if (c == '\\') value += '\\';
        value += c;
    }
    return value;
}

std::optional<std::string> XdgAutostartLoginItem::programOfExec(std::string_view value) {
    std::string decoded;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            decoded += value[i];
            continue;
        }
        if (++i == value.size()) return std::nullopt;
        switch (value[i]) {
        case 's':
            decoded += ' ';
            break;
        case 'n':
            decoded += '\n';
            break;
        case 't':
            decoded += '\t';
            break;
        case 'r':
            decoded += '\r';
            break;
        case '\\':
            decoded += '\\';
            break;
        default:
            return std::nullopt;
        }
    }
    std::string program;
    size_t i = 0;
    if (!decoded.empty() && decoded.front() == '"') {
        for (i = 1; i < decoded.size() && decoded[i] != '"'; ++i) {
            if (decoded[i] == '\\') {
                if (++i == decoded.size()) return std::nullopt;
            } else if (decoded[i] == '%') {
                if (++i == decoded.size() || decoded[i] != '%') return std::nullopt;
            }
            program += decoded[i];
        }
        if (i == decoded.size()) return std::nullopt;
    } else {
        for (; i < decoded.size() && decoded[i] != ' '; ++i) {
            if (decoded[i] == '%' && (++i == decoded.size() || decoded[i] != '%')) return std::nullopt;
            program += decoded[i];
        }
    }
    if (program.empty()) return std::nullopt;
    return program;
}

LoginItem::Status XdgAutostartLoginItem::status() {
    const auto text = readFile(file_);
    if (!text) return Status::notRegistered;
    if (entryValue(*text, "Hidden") == "true") return Status::notRegistered;
    const auto exec = entryValue(*text, "Exec");
    const auto program = exec ? programOfExec(*exec) : std::nullopt;
    return program && *program == program_.string() ? Status::enabled : Status::notRegistered;
}

std::optional<std::string> XdgAutostartLoginItem::registerItem() {
    const auto exec = execValue(program_.string());
    if (!exec) return "the program's path cannot be written as a command line (" + program_.string() + ")";
    const auto folder = file_.parent_path();
    std::error_code error;
    if (!std::filesystem::exists(folder, error)) {
        std::filesystem::create_directories(folder, error);
        if (error) return "cannot create " + folder.string() + ": " + error.message();
        ::chmod(folder.c_str(), 0700);
    }
    const std::string text = "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Lumivane\n"
                             "Exec=" +
                             *exec + " " + kAtLoginArgument +
                             "\n"
                             "X-GNOME-Autostart-enabled=true\n";
    std::string why;
    if (!writeFileAtomically(file_, text, 0644, &why)) return "cannot write " + file_.string() + ": " + why;
    return std::nullopt;
}

std::optional<std::string> XdgAutostartLoginItem::unregisterItem() {
    std::error_code error;
    std::filesystem::remove(file_, error);
    if (error) return "cannot remove " + file_.string() + ": " + error.message();
    return std::nullopt;
}

} // namespace lumivane
