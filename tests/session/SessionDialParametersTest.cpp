// What a session's dial sets on its socket for each way to the receiver: the drop time, the
// keepalives that find a silent peer, no-delay and the interactive-video class, read from the
// dialled socket itself.
#include "NetTestSupport.h"
#include "SessionTestKit.h"

#include "testing/MissingPart.h"
#include "testing/PrivateNetwork.h"

#include <dirent.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace lumivane;
using namespace lumivane::sessiontest;

namespace {

class SessionDialParameters : public SessionFixture {};

// This process's TCP sockets connected to `port` on the far side: a session's dial, as the
// connection's I/O thread holds it.
std::vector<int> socketsDialledTo(uint16_t port) {
    std::vector<int> found;
    DIR* folder = ::opendir("/proc/self/fd");
    if (!folder) return found;
    while (const dirent* entry = ::readdir(folder)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0') continue;
        struct stat info {};
        if (::fstat(static_cast<int>(fd), &info) != 0 || !S_ISSOCK(info.st_mode)) continue;
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        if (::getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &length) != 0) continue;
        uint16_t peerPort = 0;
        if (peer.ss_family == AF_INET)
            peerPort = ntohs(reinterpret_cast<const sockaddr_in&>(peer).sin_port);
        else if (peer.ss_family == AF_INET6)
            peerPort = ntohs(reinterpret_cast<const sockaddr_in6&>(peer).sin6_port);
        if (peerPort == port) found.push_back(static_cast<int>(fd));
    }
    ::closedir(folder);
    return found;
}

int option(int fd, int level, int name) {
    int value = -1;
    socklen_t length = sizeof value;
    if (::getsockopt(fd, level, name, &value, &length) != 0) return -1;
    return value;
}

// The options a dial sets, as the socket reports them.
struct DialOptions {
    int userTimeoutMillis, keepAlive, keepIdle, keepInterval, keepCount, noDelay, trafficClass, priority,
        reuseAddress;
    bool operator==(const DialOptions&) const = default;
};

std::ostream& operator<<(std::ostream& out, const DialOptions& o) {
    return out << "user timeout " << o.userTimeoutMillis << " ms, keepalive " << o.keepAlive << " (idle "
               << o.keepIdle << " s, " << o.keepCount << " probes " << o.keepInterval
               << " s apart), no-delay " << o.noDelay << ", class 0x" << std::hex << o.trafficClass
               << std::dec << ", priority " << o.priority << ", reuse " << o.reuseAddress;
}

DialOptions readOptions(int fd, int family) {
    return {
        option(fd, IPPROTO_TCP, TCP_USER_TIMEOUT),
        option(fd, SOL_SOCKET, SO_KEEPALIVE),
        option(fd, IPPROTO_TCP, TCP_KEEPIDLE),
        option(fd, IPPROTO_TCP, TCP_KEEPINTVL),
        option(fd, IPPROTO_TCP, TCP_KEEPCNT),
        option(fd, IPPROTO_TCP, TCP_NODELAY),
        family == AF_INET6 ? option(fd, IPPROTO_IPV6, IPV6_TCLASS) : option(fd, IPPROTO_IP, IP_TOS),
        option(fd, SOL_SOCKET, SO_PRIORITY),
        option(fd, SOL_SOCKET, SO_REUSEADDR),
    };
}

} // namespace

// A network receiver that stops acknowledging is dropped after 10 s, one over the cable after
// 5 s; keepalives find a silent peer within that time when nothing is being sent. Every dial
// sends at once (no-delay) in the interactive-video class (DSCP AF41, priority 5).
TEST_F(SessionDialParameters, EachWayToTheReceiverDialsWithItsDropTimeAndKeepalives) {
    // DSCP AF41 in the upper six bits of the traffic-class byte.
    constexpr int kInteractiveVideo = 0x88;
    const DialOptions network{10000, 1, 4, 2, 3, 1, kInteractiveVideo, 5, 1};
    const DialOptions cable{5000, 1, 2, 1, 3, 1, kInteractiveVideo, 5, 1};
    // A veth pair whose first end holds this side's address.
    struct Veth {
        const char* near;
        const char* far;
        const char* address;
    };
    struct Case {
        const char* name;
        KGTransportKind transport;
        std::optional<Veth> veth; // none: loopback
        std::string localIP;
        std::string receiverIP; // where the test receiver listens, too
        DialOptions expected;
    };
    const std::vector<Case> cases = {
        {"network", KGTransportKind::networkLink, {}, "127.0.0.1", "127.0.0.1", network},
        {"network, to a link-local address over a wire", KGTransportKind::networkLink,
         Veth{"en7", "en8", "169.254.7.1/16"}, "169.254.7.1", "169.254.7.1", network},
        {"cable", KGTransportKind::thunderboltBridge, {}, "127.0.0.1", "127.0.0.1", cable},
        {"cable, by its IPv6 link-local address", KGTransportKind::thunderboltBridge,
         Veth{"bridge0", "bridge1", "fe80::7/64"}, "", "fe80::7%bridge0", cable},
    };
    std::vector<std::string> leftOut;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const int family = row.receiverIP.find(':') != std::string::npos ? AF_INET6 : AF_INET;
        if (row.veth) {
            if (!testkit::hasPrivateNetwork()) {
                leftOut.push_back(row.name);
                continue;
            }
            const auto& veth = *row.veth;
            ASSERT_TRUE(nettest::ip({"link", "add", veth.near, "type", "veth", "peer", "name", veth.far}));
            // An IPv6 address must not wait for duplicate detection.
            ASSERT_TRUE(family == AF_INET6
                            ? nettest::ip({"addr", "add", veth.address, "dev", veth.near, "nodad"})
                            : nettest::ip({"addr", "add", veth.address, "dev", veth.near}));
            ASSERT_TRUE(nettest::ip({"link", "set", veth.far, "up"}));
            ASSERT_TRUE(nettest::ip({"link", "set", veth.near, "up"}));
            services->interfaces = {{veth.near, row.localIP}};
        }
        auto options = receiverOptions();
        options.bindAddress = row.receiverIP;
        startReceiver(options);
        auto session = makeSession();
        session->setTransportKind(row.transport);
        session->setLocalInterfaceIP(row.localIP);
        session->setReceiverIP(row.receiverIP);
        session->connect();
        ASSERT_TRUE(waitForReceiver([](const auto& s) { return s.connections == 1; })) << logDump();
        std::vector<int> dialled;
        ASSERT_TRUE(waitUntil([&] { return (dialled = socketsDialledTo(port)).size() == 1; }));
        EXPECT_EQ(readOptions(dialled.front(), family), row.expected);

        session->stop(false, {});
        ASSERT_TRUE(waitForReceiver([](const auto& s) { return s.connectionsOpen == 0; }));
        ASSERT_TRUE(waitUntil([&] { return socketsDialledTo(port).empty(); }));
        receiver->stop();
        if (row.veth) {
            ASSERT_TRUE(nettest::ip({"link", "del", row.veth->near}));
        }
    }
    if (!leftOut.empty())
        SKIP_MISSING_PART() << "needs the test's own network for a veth pair: " << leftOut.front() << ", ...";
}
