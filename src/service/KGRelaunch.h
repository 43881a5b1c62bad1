#pragma once
#include <QStringList>

#include <string>

#include <sys/types.h>

namespace lumivane {

// Reopening the program after this process has gone: a shell waits (at most 50 checks 0.2 s
// apart) for the process to end, then starts the program. The process id and the program's path
// reach the script only as positional parameters, never inside its text.
namespace KGRelaunch {

// "/bin/sh" with these arguments.
QStringList shellArguments(pid_t pid, const std::string& program);
// Starts the shell detached; false with `error` set when it could not start.
bool schedule(pid_t pid, const std::string& program, std::string* error = nullptr);
// The path of the running program.
std::string ownExecutable();

} // namespace KGRelaunch

} // namespace lumivane
