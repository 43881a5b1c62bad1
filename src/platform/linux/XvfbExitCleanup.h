#pragma once
#include <optional>
#include <string>
#include <sys/types.h>

namespace lumivane {

// The Xvfb servers alive now, so that the way out ends them as a stop would: on SIGTERM and at
// exit each gets SIGTERM (SIGKILL after two seconds), is reaped, and its X socket and cookie
// folder go. Without this the kernel's SIGKILL for a dead parent leaves both behind.
// The launcher thread keeps the list; entries are taken out before the launcher reaps a server,
// so a listed pid is always still this process's child.
namespace XvfbExitCleanup {

// Once, before any server starts: hooks the way out (TerminationRestore).
void install();
// Where the servers' X sockets are recorded: the program's private runtime folder (this user's,
// no access for group or others), never a name in a shared folder that another account could
// take first. Absent when there is no such folder: the sockets then go unrecorded.
std::optional<std::string> recordFolder();
// `pidfd` is duplicated; `authorityFolder` may be empty (an open server). The server's X socket
// is recorded in `recordFolder` (empty: not at all) while it lives.
void add(pid_t pid, int pidfd, const std::string& authorityFolder, const std::string& recordFolder);
// The display number the server reported: its socket is listening now, and is recorded.
void setDisplay(pid_t pid, const std::string& number);
// The server has ended (the launcher reaps it): the socket it did not take away goes.
void forget(pid_t pid);

// What servers killed with their owner (kill -9 of the program) left: the X socket a recorded
// server made (the same file by device, inode and change time, and nothing listening on it) once
// that server is gone, and a cookie folder whose maker is gone. Only this user's files go, never
// a socket of a server this program did not start, and a server or maker still alive keeps its
// own. With -displayfd the servers write no lock file, so the record is how their sockets are
// found. Run before a server starts.
void removeLeftoversOfDeadServers();

} // namespace XvfbExitCleanup

} // namespace lumivane
