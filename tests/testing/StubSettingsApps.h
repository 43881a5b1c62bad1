#pragma once
#include "testing/TempHome.h"

#include <optional>
#include <string>

namespace lumivane::testkit {

// Stand-in settings programs for as long as the object lives: PATH holds only their folder (and
// /bin for their shell), XDG_DATA_HOME and XDG_DATA_DIRS only their desktop entries, and
// XDG_CURRENT_DESKTOP is unset. Each program writes the arguments it was started with to a file.
class StubSettingsApps {
public:
    StubSettingsApps();
    ~StubSettingsApps();
    StubSettingsApps(const StubSettingsApps&) = delete;
    StubSettingsApps& operator=(const StubSettingsApps&) = delete;

    // The program `program` on PATH, and unless `entryId` is empty its desktop entry with
    // "Exec=<program> <arguments>" (plus any `extraKeys` lines).
    void install(const std::string& entryId, const std::string& program, const std::string& arguments,
                 const std::string& extraKeys = {});
    // The arguments the program was started with, one line; absent when it did not start.
    std::optional<std::string> startedWith(const std::string& program, bool wait = true) const;

    const std::filesystem::path& applications() const { return applications_; }

private:
    TempDir root_;
    std::filesystem::path bin_, applications_, out_;
    std::optional<std::string> savedPath_, savedDataHome_, savedDataDirs_, savedDesktop_;
};

} // namespace lumivane::testkit
