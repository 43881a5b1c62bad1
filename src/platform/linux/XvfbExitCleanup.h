#pragma once
#include <string>
#include <sys/types.h>

namespace lumivane {

// The Xvfb servers alive now, so that the way out ends them as a stop would: on SIGTERM and at
// exit each gets SIGTERM (SIGKILL after two seconds), is reaped, and its X socket, lock file and
// cookie folder go. Without this the kernel's SIGKILL for a dead parent leaves all three behind.
// The launcher thread keeps the list; entries are taken out before the launcher reaps a server,
// so a listed pid is always still this process's child.
namespace XvfbExitCleanup {

// Once, before any server starts: hooks the way out (TerminationRestore).
void install();
// `pidfd` is duplicated; `authorityFolder` may be empty (an open server).
void add(pid_t pid, int pidfd, const std::string& authorityFolder);
// The display number the server reported.
void setDisplay(pid_t pid, const std::string& number);
void forget(pid_t pid);

// What servers killed with their owner (kill -9 of the program) left: an X socket and lock file
// whose lock names a process that is gone, and a cookie folder whose maker is gone. Only this
// user's files go; a server or maker still alive keeps its own. Run before a server starts.
void removeLeftoversOfDeadServers();

} // namespace XvfbExitCleanup

} // namespace lumivane
