#pragma once
#include <signal.h>
#include <sys/types.h>

namespace lumivane::testkit {

// Sends `signal` to one process. A pid of 0 or less names a process group (0 the caller's own,
// which ctest shares with every test it runs at the same time and their programs), never the
// process meant, so it is refused; a QProcess that has ended reports 0.
inline bool signalProcess(pid_t pid, int signal) {
    return pid > 0 && ::kill(pid, signal) == 0;
}

} // namespace lumivane::testkit
