// Addresses with zones, interface requirements and route loss, on veth pairs that each
// test makes in its own network namespace (TEST-NET 192.0.2.0/24 only).
#include "NetTestSupport.h"

#include "platform/NetAddress.h"
#include "platform/NetConnection.h"
#include "platform/linux/SocketSetup.h"

#include "testing/PrivateNetwork.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

using namespace lumivane;
using namespace lumivane::nettest;
using namespace std::chrono_literals;
using Kind = NetConnection::State::Kind;

TEST(NetAddress, ParsesLiteralsWithTheirZones) {
    struct Case {
        const char* text;
        int family; // 0: not a literal
        const char* zone;
        bool zoneResolved;
    };
    const Case cases[] = {
        {"169.254.10.2", AF_INET, "", true},
        {"169.254.10.2%lo", AF_INET, "lo", true},
        {"fe80::1%lo", AF_INET6, "lo", true},
        {"fe80::1%1", AF_INET6, "1", true},
        {"fe80::1%nosuch0", AF_INET6, "nosuch0", false},
        {"::1", AF_INET6, "", true},
        {"receiver.local", 0, "", false},
        {"169.254.10.2%", 0, "", false},
        {"fe80::1%waytoolonginterfacename", 0, "", false},
        {"", 0, "", false},
        {"1.2.3", 0, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto address = NetAddress::parse(c.text);
        ASSERT_EQ(address.has_value(), c.family != 0);
        if (!address) continue;
        EXPECT_EQ(address->family(), c.family);
        EXPECT_EQ(address->zone, c.zone);
        EXPECT_EQ(address->zoneResolved(), c.zoneResolved);
    }
    EXPECT_FALSE(NetAddress::parseIPv6("169.254.10.2"));
    EXPECT_FALSE(NetAddress::parseIPv4("fe80::1"));
    auto scoped = NetAddress::parseIPv6("fe80::1%lo");
    EXPECT_NE(reinterpret_cast<const sockaddr_in6*>(&scoped->storage)->sin6_scope_id, 0u);
}

TEST(NetSocketSetup, SessionParametersReachTheSocket) {
    struct Case {
        int family;
        int level, name, expected;
    };
    NetParameters parameters;
    parameters.noDelay = true;
    parameters.connectionDropTime = 5s;
    parameters.allowLocalEndpointReuse = true;
    parameters.serviceClass = NetServiceClass::interactiveVideo;
    const Case cases[] = {
        {AF_INET, IPPROTO_TCP, TCP_NODELAY, 1},
        {AF_INET, SOL_SOCKET, SO_REUSEADDR, 1},
        {AF_INET, IPPROTO_IP, IP_TOS, 0x88},
        {AF_INET6, IPPROTO_IPV6, IPV6_TCLASS, 0x88},
        {AF_INET, IPPROTO_TCP, TCP_USER_TIMEOUT, 5000},
        {AF_INET, SOL_SOCKET, SO_KEEPALIVE, 1},
        {AF_INET, SOL_SOCKET, SO_PRIORITY, 5},
    };
    for (const auto& c : cases) {
        int fd = ::socket(c.family, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(socketsetup::applyParameters(fd, c.family, parameters, ""), std::nullopt);
        int value = -1;
        socklen_t length = sizeof value;
        ASSERT_EQ(::getsockopt(fd, c.level, c.name, &value, &length), 0);
        EXPECT_EQ(value, c.expected) << "option " << c.name;
        ::close(fd);
    }
    // Keepalives give up within the drop time.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    socketsetup::applyParameters(fd, AF_INET, parameters, "");
    int idle = 0, interval = 0, count = 0;
    socklen_t length = sizeof(int);
    ::getsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, &length);
    ::getsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, &length);
    ::getsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, &length);
    EXPECT_LE(idle + interval * count, 5);
    // Defaults leave the socket alone.
    int plain = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(socketsetup::applyParameters(plain, AF_INET, NetParameters{}, ""), std::nullopt);
    int noDelay = -1;
    ::getsockopt(plain, IPPROTO_TCP, TCP_NODELAY, &noDelay, &length);
    EXPECT_EQ(noDelay, 0);
    ::close(fd);
    ::close(plain);
}

namespace {

class NetRouteTest : public ConnectionFixture {
protected:
    // A veth pair stands in for a cable: veth0 carries the address, veth1 is the far end. (Not every
    // kernel has the dummy driver; veth is there wherever namespaces are.)
    static bool makeLink(const char* address) {
        return ip({"link", "add", "veth0", "type", "veth", "peer", "name", "veth1"}) &&
               ip({"addr", "add", address, "dev", "veth0"}) && ip({"link", "set", "veth1", "up"}) &&
               ip({"link", "set", "veth0", "up"});
    }
};

} // namespace

TEST_F(NetRouteTest, ZonedLiteralsDialThroughTheirInterface) {
    for (const char* host : {"127.0.0.1%lo", "::1%lo"}) {
        SCOPED_TRACE(host);
        Listener listener(std::string(host).substr(0, std::string(host).find('%')));
        ASSERT_TRUE(listener.ok());
        auto recorderHere = std::make_shared<Recorder>();
        auto connection = NetConnection::make({host, kPort}, {});
        recorderHere->install(*connection, queue);
        connection->start(queue);
        EXPECT_TRUE(recorderHere->waitForState(Kind::ready));
        int peer = listener.accept();
        EXPECT_GE(peer, 0);
        if (peer >= 0) ::close(peer);
        connection->cancel();
        EXPECT_TRUE(recorderHere->waitForState(Kind::cancelled));
    }
}

TEST_F(NetRouteTest, AZoneNamingNoInterfaceFailsAsAnUnknownHost) {
    Listener listener;
    auto connection = dial("127.0.0.1%nosuch0");
    ASSERT_TRUE(recorder->waitForState(Kind::failed));
    EXPECT_EQ(recorder->states().back().error->domain, NetError::Domain::dns);
    EXPECT_EQ(listener.accept(200ms), -1);
}

TEST_F(NetRouteTest, UnmetRequirementsWaitInsteadOfFailing) {
    Listener listener;
    struct Case {
        const char* what;
        NetParameters parameters;
        int error;
    };
    NetParameters missingInterface;
    missingInterface.requiredInterfaceName = "nosuch0";
    NetParameters wired;
    wired.requiredInterfaceType = NetInterfaceType::wiredEthernet; // loopback is not
    NetParameters absentLocal;
    absentLocal.requiredLocalEndpointHost = "192.0.2.9";
    for (const auto& c : {Case{"interface", missingInterface, ENODEV}, Case{"wired", wired, ENETUNREACH},
                          Case{"local address", absentLocal, EADDRNOTAVAIL}}) {
        SCOPED_TRACE(c.what);
        auto recorderHere = std::make_shared<Recorder>();
        auto connection = NetConnection::make({"127.0.0.1", kPort}, c.parameters);
        recorderHere->install(*connection, queue);
        connection->start(queue);
        ASSERT_TRUE(recorderHere->waitForState(Kind::waiting));
        EXPECT_EQ(recorderHere->states().back().error, NetError::posix(c.error));
        connection->cancel();
        EXPECT_TRUE(recorderHere->waitForState(Kind::cancelled));
    }
}

TEST_F(NetRouteTest, WaitingDialConnectsOnceItsLocalAddressAppears) {
    Listener listener("0.0.0.0");
    NetParameters parameters;
    parameters.requiredLocalEndpointHost = "192.0.2.7";
    auto connection = dial("192.0.2.7", parameters);
    ASSERT_TRUE(recorder->waitForState(Kind::waiting));
    ASSERT_TRUE(makeLink("192.0.2.7/24"));
    ASSERT_TRUE(recorder->waitForState(Kind::ready));
    auto states = recorder->states();
    EXPECT_EQ(states[states.size() - 2].kind, Kind::preparing);
    int peer = listener.accept();
    EXPECT_GE(peer, 0);
    if (peer >= 0) ::close(peer);
}

TEST_F(NetRouteTest, RouteLossAndReturnFlipViability) {
    ASSERT_TRUE(makeLink("192.0.2.1/24"));
    Listener listener("192.0.2.1");
    ASSERT_TRUE(listener.ok());
    NetParameters parameters;
    parameters.requiredLocalEndpointHost = "192.0.2.1";
    auto connection = dial("192.0.2.1", parameters);
    ASSERT_TRUE(recorder->waitForState(Kind::ready));
    int peer = listener.accept();
    ASSERT_GE(peer, 0);

    ASSERT_TRUE(ip({"link", "set", "veth0", "down"}));
    EXPECT_TRUE(eventually([&] { return recorder->viability() == std::vector<bool>{false}; }));
    ASSERT_TRUE(ip({"link", "set", "veth0", "up"}));
    EXPECT_TRUE(eventually([&] { return recorder->viability() == (std::vector<bool>{false, true}); }));
    ASSERT_TRUE(ip({"addr", "del", "192.0.2.1/24", "dev", "veth0"}));
    EXPECT_TRUE(eventually([&] { return recorder->viability() == (std::vector<bool>{false, true, false}); }));
    EXPECT_FALSE(recorder->everOffQueue());
    ::close(peer);
}

TEST_F(NetRouteTest, WiredEthernetRequirementIsMetByAnEthernetInterface) {
    ASSERT_TRUE(makeLink("192.0.2.1/24"));
    Listener listener("192.0.2.1");
    NetParameters parameters;
    parameters.requiredInterfaceType = NetInterfaceType::wiredEthernet;
    parameters.requiredLocalEndpointHost = "192.0.2.1";
    auto connection = dial("192.0.2.1", parameters);
    ASSERT_TRUE(recorder->waitForState(Kind::ready));
    EXPECT_TRUE(socketsetup::isWiredEthernet("veth0"));
    EXPECT_FALSE(socketsetup::isWiredEthernet("lo"));
    EXPECT_FALSE(socketsetup::isWiredEthernet("../veth0"));
}
