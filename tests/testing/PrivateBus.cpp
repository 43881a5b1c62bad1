#include "testing/PrivateBus.h"
#include "testing/TiedChild.h"

#include <cstdio>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lumivane::testkit {

// Started without QProcess: once a QProcess has run on a thread, the thread sanitizer no longer
// sees that thread's locks and reports races on data they guard.
PrivateBus::PrivateBus() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    const int writeEnd = fds[1];
    std::string reason;
    // The daemon prints its address on the pipe's write end, which only its own exec keeps: a child
    // another thread starts meanwhile would hold the pipe open past the daemon's end.
    daemon_ =
        spawnTied({"dbus-daemon", "--session", "--nofork", "--print-address=" + std::to_string(writeEnd)},
                  reason, [writeEnd] {
                      // Quiet: without the right to raise its file limit it says so at every start.
                      const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
                      if (null >= 0) ::dup2(null, STDERR_FILENO);
                      return ::fcntl(writeEnd, F_SETFD, 0) == 0;
                  });
    ::close(writeEnd);
    if (daemon_ > 0)
        address_ = QString::fromStdString(readLine(fds[0], std::chrono::seconds(10)));
    else
        std::fprintf(stderr, "no private bus: %s\n", reason.c_str());
    ::close(fds[0]);
}

PrivateBus::~PrivateBus() {
    if (daemon_ <= 0) return;
    ::kill(daemon_, SIGKILL);
    ::waitpid(daemon_, nullptr, 0);
}

} // namespace lumivane::testkit
