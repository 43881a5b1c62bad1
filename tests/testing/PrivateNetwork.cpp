#include "testing/PrivateNetwork.h"

#include <cstring>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lumivane::testkit {

namespace {
bool privateNetwork = false;

bool bringLoopbackUp() {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP | IFF_RUNNING;
    ok = ok && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    ::close(fd);
    return ok;
}
} // namespace

bool enterPrivateNetworkNamespace() {
    if (::unshare(CLONE_NEWNET) != 0) return false;
    privateNetwork = bringLoopbackUp();
    return privateNetwork;
}

bool hasPrivateNetwork() {
    return privateNetwork;
}

} // namespace lumivane::testkit
