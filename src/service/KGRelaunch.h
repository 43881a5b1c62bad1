#pragma once
#include <QStringList>

#include <optional>
#include <string>

#include <sys/types.h>

namespace lumivane {

// Reopening the program after this process has gone: a shell waits for the process to end (at
// most `checks` checks 0.2 s apart) and only then starts the program; if the process outlives the
// wait, the shell gives up with a log line rather than start a second instance. The process id,
// the program's path and the count reach the script only as positional parameters, never inside
// its text.
namespace KGRelaunch {

// 30 s: longer than a quit that waits on its sessions' teardown.
inline constexpr int kWaitChecks = 150;

// "/bin/sh" with these arguments.
QStringList shellArguments(pid_t pid, const std::string& program, int checks = kWaitChecks);
// The program to start again: `path` without the " (deleted)" the system appends once the file
// was replaced (a package upgrade), if that names an executable file; none otherwise, with
// `error` saying why.
std::optional<std::string> relaunchTarget(const std::string& path, std::string* error = nullptr);
// Checks the target, then starts the shell detached; false with `error` set when there is no
// program to start or the shell could not start.
bool schedule(pid_t pid, const std::string& program, std::string* error = nullptr);
// The path of the running program, as the system reports it.
std::string ownExecutable();

} // namespace KGRelaunch

} // namespace lumivane
