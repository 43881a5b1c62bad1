#include "testing/StubSettingsApps.h"

#include "testing/EventLoop.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace lumivane::testkit {

namespace fs = std::filesystem;

namespace {
std::optional<std::string> take(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}
void restore(const char* name, const std::optional<std::string>& value) {
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}
} // namespace

StubSettingsApps::StubSettingsApps()
    : bin_(root_.path() / "bin"), applications_(root_.path() / "share" / "applications"),
      out_(root_.path() / "out") {
    fs::create_directories(bin_);
    fs::create_directories(applications_);
    fs::create_directories(out_);
    fs::create_directories(root_.path() / "home-share");
    savedPath_ = take("PATH");
    savedDataHome_ = take("XDG_DATA_HOME");
    savedDataDirs_ = take("XDG_DATA_DIRS");
    savedDesktop_ = take("XDG_CURRENT_DESKTOP");
    ::setenv("PATH", bin_.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root_.path() / "home-share").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (root_.path() / "share").c_str(), 1);
    ::unsetenv("XDG_CURRENT_DESKTOP");
}

StubSettingsApps::~StubSettingsApps() {
    restore("PATH", savedPath_);
    restore("XDG_DATA_HOME", savedDataHome_);
    restore("XDG_DATA_DIRS", savedDataDirs_);
    restore("XDG_CURRENT_DESKTOP", savedDesktop_);
}

void StubSettingsApps::install(const std::string& entryId, const std::string& program,
                               const std::string& arguments, const std::string& extraKeys) {
    const fs::path file = out_ / (program + ".args");
    const fs::path script = bin_ / program;
    // Written beside, then moved: the reader never sees half a line.
    std::ofstream(script) << "#!/bin/sh\necho \"$@\" > \"" << file.string() << ".tmp\" && /bin/mv \""
                          << file.string() << ".tmp\" \"" << file.string() << "\"\n";
    fs::permissions(script, fs::perms::owner_all);
    if (entryId.empty()) return;
    std::ofstream(applications_ / entryId)
        << "[Desktop Entry]\nType=Application\nName=" << program << "\nExec=" << program
        << (arguments.empty() ? "" : " ") << arguments << "\n"
        << extraKeys;
}

std::optional<std::string> StubSettingsApps::startedWith(const std::string& program, bool wait) const {
    const fs::path file = out_ / (program + ".args");
    if (wait) spinUntil([&] { return fs::exists(file); });
    if (!fs::exists(file)) return std::nullopt;
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    std::string line = text.str();
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}

} // namespace lumivane::testkit
