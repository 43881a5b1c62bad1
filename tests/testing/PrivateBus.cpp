#include "testing/PrivateBus.h"
#include "testing/TiedChild.h"

#include <cstdio>

#include <fcntl.h>
#include <sys/un.h>
#include <unistd.h>

namespace lumivane::testkit {

PrivateBus::PrivateBus() {
    const std::string socket = (folder_.path() / "bus").string();
    if (socket.size() >= sizeof(sockaddr_un::sun_path)) {
        std::fprintf(stderr, "no private bus: %s is too long for a socket's path\n", socket.c_str());
        return;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    const int writeEnd = fds[1];
    std::string reason;
    // The daemon prints its address on the pipe's write end, which only its own exec keeps: a child
    // another thread starts meanwhile would hold the pipe open past the daemon's end.
    daemon_ = spawnTied({"dbus-daemon", "--session", "--nofork", "--nopidfile",
                         "--address=unix:path=" + socket, "--print-address=" + std::to_string(writeEnd)},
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

// Asked to end, the daemon removes its socket; one that does not within the grace is killed, and
// the folder takes the socket with it.
PrivateBus::~PrivateBus() {
    endChild(daemon_, std::chrono::seconds(2));
}

} // namespace lumivane::testkit
