#include "testing/PrivateNetwork.h"

#include "testing/IpCommand.h"

#include <cstring>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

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

void removeAddedInterfaces() {
    if (!privateNetwork) return;
    std::vector<std::string> names;
    if (struct if_nameindex* list = ::if_nameindex()) {
        for (struct if_nameindex* entry = list; entry->if_index != 0; ++entry)
            if (std::strcmp(entry->if_name, "lo") != 0) names.emplace_back(entry->if_name);
        ::if_freenameindex(list);
    }
    // Deleting one end of a veth pair takes the other with it; that one's delete then fails.
    for (const auto& name : names)
        ip({"link", "del", name.c_str()});
}

} // namespace lumivane::testkit
