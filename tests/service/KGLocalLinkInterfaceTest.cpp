// Local link interfaces: the classification and order of the list, the real listing on veth
// interfaces in the test's own network namespace, change events, and the rules that keep
// sessions' local addresses in line with the list.
#include "service/KGLocalLinkInterface.h"
#include "platform/linux/LinuxNetworkInterfaces.h"
#include "platform/sim/ScriptedNetworkInterfaces.h"
#include "service/KGConnectionDiagnostics.h"
#include "service/KGSessionInterfaces.h"

#include "ServiceTestKit.h"

#include "testing/EventLoop.h"
#include "testing/IpCommand.h"
#include "testing/MissingPart.h"
#include "testing/PrivateNetwork.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <net/if.h>
#include <sys/resource.h>
#include <unistd.h>

#include <map>
#include <set>

using namespace lumivane;
using namespace lumivane::testkit;
using K = KGTransportKind;

namespace {

constexpr unsigned kLinkUp = IFF_UP | IFF_RUNNING;

std::vector<std::string> ids(const std::vector<KGLocalLinkInterface>& list) {
    std::vector<std::string> out;
    for (const auto& interface : list)
        out.push_back(interface.id());
    return out;
}

} // namespace

TEST(KGLocalLinkInterface, PrivateNetworkAddresses) {
    const std::pair<const char*, bool> cases[] = {
        {"10.1.2.3", true},    {"192.168.0.1", true}, {"172.16.0.1", true},    {"172.31.255.1", true},
        {"172.15.0.1", false}, {"172.32.0.1", false}, {"172.16.0", false},     {"169.254.7.7", false},
        {"127.0.0.1", false},  {"100.64.0.1", false}, {"172.x.0.1", false},    {"8.8.8.8", false},
        {"", false},           {"10.", true},         {"172.16.0.1.5", false},
    };
    for (const auto& [address, lan] : cases)
        EXPECT_EQ(isLikelyLANIPv4(address), lan) << address;
}

TEST(KGLocalLinkInterface, ClassificationAndOrder) {
    std::vector<InterfaceAddress> table{
        InterfaceAddress::make("bridge0", "169.254.3.4", kLinkUp),
        InterfaceAddress::make("bridge1", "192.168.2.1", kLinkUp),
        InterfaceAddress::make("bridge2", "100.64.0.1", kLinkUp),
        InterfaceAddress::make("en0", "169.254.7.7", kLinkUp),
        InterfaceAddress::make("en0", "10.1.2.3", kLinkUp),
        InterfaceAddress::make("en5", "172.16.0.1", kLinkUp),
        InterfaceAddress::make("en5", "172.31.255.1", kLinkUp),
        InterfaceAddress::make("en6", "172.15.0.1", kLinkUp),
        InterfaceAddress::make("en10", "192.168.9.9", kLinkUp),
        InterfaceAddress::make("en2", "192.168.9.8", kLinkUp),
        InterfaceAddress::make("utun3", "10.9.9.9", kLinkUp),
        InterfaceAddress::make("awdl0", "10.9.9.8", kLinkUp),
        InterfaceAddress::make("llw0", "10.9.9.7", kLinkUp),
        InterfaceAddress::make("lo0", "10.9.9.6", kLinkUp),
        InterfaceAddress::make("en7", "10.9.9.5", IFF_RUNNING), // down
        InterfaceAddress::make("en8", "10.9.9.4", kLinkUp | IFF_LOOPBACK),
        InterfaceAddress::make("eth1", "10.9.9.3", kLinkUp),
        InterfaceAddress::make("wlan0", "192.168.50.2", kLinkUp),
        InterfaceAddress::make("tun0", "10.8.0.2", kLinkUp),
        InterfaceAddress::make("thunderbolt0", "169.254.20.1", kLinkUp),
        InterfaceAddress::make("bridge0", "fe80::1", kLinkUp), // IPv6 is never listed
        // Named like no port, but run by the kernel as one: they count by their kind (br0 is a
        // bridge with a network card among its ports).
        InterfaceAddress::make("br0", "192.168.3.3", kLinkUp),
        InterfaceAddress::make("usb0", "10.2.2.2", kLinkUp),
        InterfaceAddress::make("lan0", "172.20.0.2", kLinkUp),
        InterfaceAddress::make("br1", "169.254.9.9", kLinkUp), // a self-assigned address: no LAN
        InterfaceAddress::make("wg0", "10.7.0.1", kLinkUp),    // a tunnel
    };
    using Port = NetworkPort::Type;
    const std::vector<NetworkPort> ports{
        {"br0", Port::bridge},
        {"usb0", Port::ethernet},
        {"lan0", Port::wifi},
        {"br1", Port::bridge},
        {"wg0", Port::other},
        {"lo0", Port::ethernet},
        {"en0", Port::ethernet},
        {.name = "enp4s0", .type = Port::ethernet, .physical = true, .master = "br0"},
    };
    EXPECT_EQ(ids(classifyLocalInterfaces(table, ports)), (std::vector<std::string>{
                                                              "networkLink|br0|192.168.3.3",
                                                              "networkLink|bridge1|192.168.2.1",
                                                              "networkLink|en0|10.1.2.3",
                                                              "networkLink|en10|192.168.9.9",
                                                              "networkLink|en2|192.168.9.8",
                                                              "networkLink|en5|172.16.0.1",
                                                              "networkLink|en5|172.31.255.1",
                                                              "networkLink|eth1|10.9.9.3",
                                                              "networkLink|lan0|172.20.0.2",
                                                              "networkLink|usb0|10.2.2.2",
                                                              "networkLink|wlan0|192.168.50.2",
                                                              "thunderboltBridge|bridge0|169.254.3.4",
                                                              "thunderboltBridge|thunderbolt0|169.254.20.1",
                                                          }));
    EXPECT_TRUE(classifyLocalInterfaces(std::nullopt).empty()); // getifaddrs failed
}

// A bridge the kernel runs counts for the network only where it carries this computer's own
// network: a network card or Wi-Fi among its ports, or the default route or the route to a receiver
// through it. Containers' and virtual machines' bridges hold virtual ports alone.
TEST(KGLocalLinkInterface, ABridgeCountsWhereItCarriesThisComputersNetwork) {
    using Port = NetworkPort::Type;
    struct Case {
        const char* bridge;
        std::vector<NetworkPort> members;
        bool defaultRoute = false;
        bool receiverRoute = false;
        bool listed = false;
    };
    const Case cases[] = {
        {"docker0", {{.name = "veth3f2a1b", .type = Port::ethernet, .master = "docker0"}}},
        {"virbr0", {{.name = "vnet0", .type = Port::ethernet, .master = "virbr0"}}},
        {"br-5c1e9a", {}},
        {"lxdbr0", {{.name = "dummy0", .type = Port::ethernet, .master = "lxdbr0"}}},
        // A card that belongs to another bridge, or a port of another kind, does not carry it here.
        {"br5", {{.name = "enp5s0", .type = Port::ethernet, .physical = true, .master = "br6"}}},
        {"br7", {{.name = "ib0", .type = Port::other, .physical = true, .master = "br7"}}},
        {"br0",
         {{.name = "vnet1", .type = Port::ethernet, .master = "br0"},
          {.name = "enp4s0", .type = Port::ethernet, .physical = true, .master = "br0"}},
         false,
         false,
         true},
        {"br1",
         {{.name = "wlp2s0", .type = Port::wifi, .physical = true, .master = "br1"}},
         false,
         false,
         true},
        {"br2", {{.name = "vnet2", .type = Port::ethernet, .master = "br2"}}, true, false, true},
        {"virbr1", {}, false, true, true},
        // Named as the cable's bridge: the naming rules decide, as before.
        {"bridge1", {}, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bridge);
        std::vector<NetworkPort> ports = c.members;
        ports.push_back({.name = c.bridge, .type = Port::bridge, .holdsDefaultRoute = c.defaultRoute});
        std::set<std::string> receiverRoutes;
        if (c.receiverRoute) receiverRoutes.insert(c.bridge);
        const auto listed = classifyLocalInterfaces(
            std::vector{InterfaceAddress::make(c.bridge, "192.168.122.1", kLinkUp)}, ports, receiverRoutes);
        EXPECT_EQ(ids(listed), c.listed ? std::vector<std::string>{std::string("networkLink|") + c.bridge +
                                                                   "|192.168.122.1"}
                                        : std::vector<std::string>{});
    }

    // The interface of the default route is marked so; its Ethernet port counts as before.
    const auto listed = classifyLocalInterfaces(
        std::vector{InterfaceAddress::make("enp3s0", "192.168.1.5", kLinkUp),
                    InterfaceAddress::make("eth1", "10.0.0.2", kLinkUp)},
        {{.name = "enp3s0", .type = Port::ethernet, .physical = true, .holdsDefaultRoute = true},
         {.name = "eth1", .type = Port::ethernet, .physical = true}});
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_TRUE(listed[0].holdsDefaultRoute);
    EXPECT_FALSE(listed[1].holdsDefaultRoute);
}

TEST(KGLocalLinkInterface, TitlesAndAddressLists) {
    EXPECT_EQ(title(K::thunderboltBridge, KGDisplaySenderLanguage::english), "Thunderbolt cable");
    EXPECT_EQ(title(K::networkLink, KGDisplaySenderLanguage::french), "Network Link (expérimental)");
    EXPECT_EQ(title(K::networkLink, KGDisplaySenderLanguage::chinese), "网络（实验性）");
    EXPECT_EQ(qelLanguageAddresses({"169.254.1.2", "", "fe80::1%bridge0", "169.254.1.2"}),
              (std::vector<std::string>{"169.254.1.2", "fe80::1%bridge0"}));
}

TEST(KGSessionInterfaces, TransportKindsAndSuggestions) {
    EXPECT_EQ(KGSessionInterfaces::availableTransportKinds(false), (std::vector<K>{K::thunderboltBridge}));
    EXPECT_EQ(KGSessionInterfaces::availableTransportKinds(true),
              (std::vector<K>{K::thunderboltBridge, K::networkLink}));

    const std::vector<KGLocalLinkInterface> interfaces{{"en0", "192.168.1.5", K::networkLink},
                                                       {"bridge0", "169.254.1.1", K::thunderboltBridge},
                                                       {"bridge1", "169.254.2.1", K::thunderboltBridge}};
    using Link = KGSessionInterfaces::SessionLink;
    // Two cable sessions without an address get the two bridges; a third gets the first again.
    auto repaired = KGSessionInterfaces::normalizedSessionInterfaces(
        interfaces, {{K::thunderboltBridge, ""}, {K::thunderboltBridge, ""}, {K::thunderboltBridge, ""}});
    EXPECT_EQ(repaired,
              (std::vector<std::optional<std::string>>{"169.254.1.1", "169.254.2.1", "169.254.1.1"}));
    // An address still offered is kept even when another session uses it; one that is gone, or
    // a kind without any interface, is rewritten (to the empty text when nothing is left).
    repaired =
        KGSessionInterfaces::normalizedSessionInterfaces(interfaces, {{K::thunderboltBridge, "169.254.2.1"},
                                                                      {K::thunderboltBridge, "169.254.2.1"},
                                                                      {K::networkLink, "10.0.0.1"}});
    EXPECT_EQ(repaired, (std::vector<std::optional<std::string>>{std::nullopt, std::nullopt, "192.168.1.5"}));
    repaired = KGSessionInterfaces::normalizedSessionInterfaces({}, {{K::networkLink, "10.0.0.1"}});
    EXPECT_EQ(repaired, (std::vector<std::optional<std::string>>{""}));

    // A changed transport moves on to the next free interface; the session's old one counts.
    std::vector<Link> sessions{{K::thunderboltBridge, "169.254.1.1"}};
    EXPECT_EQ(KGSessionInterfaces::localInterfaceAfterTransportChange(0, interfaces, sessions),
              "169.254.2.1");
    sessions[0].localInterfaceIP = "169.254.2.1";
    EXPECT_EQ(KGSessionInterfaces::localInterfaceAfterTransportChange(0, interfaces, sessions),
              "169.254.1.1");
    EXPECT_EQ(KGSessionInterfaces::localInterfaceAfterTransportChange(0, {}, sessions), "");
}

// A new network session starts on the port of the default route, where this computer's network
// is, rather than on the first port by name; a second one takes the next free port.
TEST(KGSessionInterfaces, ANewNetworkSessionStartsOnThePortOfTheDefaultRoute) {
    KGLocalLinkInterface lan{"wlp2s0", "192.168.1.7", K::networkLink};
    lan.holdsDefaultRoute = true;
    const std::vector<KGLocalLinkInterface> interfaces{
        {"eth1", "10.0.0.2", K::networkLink}, lan, {"bridge0", "169.254.1.1", K::thunderboltBridge}};
    using Link = KGSessionInterfaces::SessionLink;
    auto suggested = [&](const std::vector<Link>& sessions) {
        auto found =
            KGSessionInterfaces::suggestedInterfaceForNewSession(K::networkLink, interfaces, sessions);
        return found ? found->name : std::string("none");
    };
    EXPECT_EQ(suggested({}), "wlp2s0");
    EXPECT_EQ(suggested({{K::networkLink, "192.168.1.7"}}), "eth1");
    EXPECT_EQ(suggested({{K::networkLink, "192.168.1.7"}, {K::networkLink, "10.0.0.2"}}), "wlp2s0");
    // A session whose address is gone moves to it too.
    EXPECT_EQ(KGSessionInterfaces::normalizedSessionInterfaces(interfaces, {{K::networkLink, "10.9.9.9"}}),
              (std::vector<std::optional<std::string>>{"192.168.1.7"}));
}

TEST(KGSessionInterfaces, ReceiverAddressAfterATransportChange) {
    KGDiscoveredReceiver studio;
    studio.serviceName = "Studio";
    studio.thunderboltIP = "169.254.4.7";
    studio.usbIP = "169.254.9.9";
    studio.networkIP = "10.0.0.7";
    studio.preferredIP = "169.254.4.7";
    const std::vector<KGDiscoveredReceiver> receivers{studio};
    auto noCable = [] { return false; };
    EXPECT_EQ(KGSessionInterfaces::receiverIPAfterTransportChange(K::networkLink, "service:Studio", receivers,
                                                                  noCable),
              "10.0.0.7");
    EXPECT_EQ(KGSessionInterfaces::receiverIPAfterTransportChange(K::networkLink, "service:Studio", receivers,
                                                                  [] { return true; }),
              "169.254.9.9");
    EXPECT_EQ(KGSessionInterfaces::receiverIPAfterTransportChange(K::thunderboltBridge, "Studio", receivers),
              "169.254.4.7");
    EXPECT_EQ(KGSessionInterfaces::receiverIPAfterTransportChange(K::networkLink, "service:Other", receivers,
                                                                  noCable),
              std::nullopt);
}

TEST(KGSessionInterfaces, InterfaceTexts) {
    const std::vector<KGLocalLinkInterface> interfaces{{"en0", "192.168.1.5", K::networkLink},
                                                       {"bridge0", "169.254.3.4", K::thunderboltBridge}};
    EXPECT_EQ(KGSessionInterfaces::interfaceDisplayText("169.254.3.4", interfaces,
                                                        KGDisplaySenderLanguage::english),
              "bridge0 · 169.254.3.4 · Thunderbolt cable");
    EXPECT_EQ(
        KGSessionInterfaces::interfaceDisplayText("10.0.0.1", interfaces, KGDisplaySenderLanguage::english),
        "10.0.0.1");
    EXPECT_EQ(KGSessionInterfaces::interfaceDisplayText("", interfaces, KGDisplaySenderLanguage::english),
              "");
    EXPECT_EQ(KGSessionInterfaces::localInterfaceSummaryText(interfaces, KGDisplaySenderLanguage::english),
              "en0 · 192.168.1.5 · Network (experimental)   bridge0 · 169.254.3.4 · Thunderbolt cable");
    EXPECT_FALSE(
        KGSessionInterfaces::localInterfaceSummaryText({}, KGDisplaySenderLanguage::english).empty());
}

class RealInterfaces : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testkit::hasPrivateNetwork()) SKIP_MISSING_PART() << "needs a private network namespace";
        previous = NetworkInterfaces::setCurrent(std::make_shared<LinuxNetworkInterfaces>());
    }
    void TearDown() override {
        if (testkit::hasPrivateNetwork()) NetworkInterfaces::setCurrent(previous);
    }
    static void pair(const char* a, const char* b) {
        ASSERT_TRUE(ip({"link", "add", a, "type", "veth", "peer", "name", b}));
        ASSERT_TRUE(ip({"link", "set", a, "up"}));
        ASSERT_TRUE(ip({"link", "set", b, "up"}));
    }
    std::shared_ptr<NetworkInterfaces> previous;
};

TEST_F(RealInterfaces, ListsVethInterfacesByTheirNames) {
    pair("bridge0", "en0");
    pair("utun3", "thunderbolt0");
    pair("en9", "eth7");
    ASSERT_TRUE(ip({"addr", "add", "169.254.3.4/16", "dev", "bridge0"}));
    ASSERT_TRUE(ip({"addr", "add", "192.168.1.5/24", "dev", "en0"}));
    ASSERT_TRUE(ip({"addr", "add", "10.1.2.3/24", "dev", "en0"}));
    ASSERT_TRUE(ip({"addr", "add", "10.9.9.9/24", "dev", "utun3"}));
    ASSERT_TRUE(ip({"addr", "add", "169.254.20.1/16", "dev", "thunderbolt0"}));
    ASSERT_TRUE(ip({"addr", "add", "172.16.0.1/24", "dev", "eth7"}));
    ASSERT_TRUE(ip({"addr", "add", "172.16.1.1/24", "dev", "en9"}));
    ASSERT_TRUE(ip({"link", "set", "en9", "down"}));
    ASSERT_TRUE(ip({"addr", "add", "fe80::99/64", "dev", "bridge0", "nodad"}));

    EXPECT_EQ(ids(detectLocalInterfaces()), (std::vector<std::string>{
                                                "networkLink|en0|10.1.2.3",
                                                "networkLink|en0|192.168.1.5",
                                                "networkLink|eth7|172.16.0.1",
                                                "thunderboltBridge|bridge0|169.254.3.4",
                                                "thunderboltBridge|thunderbolt0|169.254.20.1",
                                            }));
    auto inventory = KGConnectionDiagnostics::currentIPv4Interfaces();
    EXPECT_NE(std::find(inventory.begin(), inventory.end(),
                        KGConnectionDiagnostics::LocalInterface{"utun3", "10.9.9.9"}),
              inventory.end());
    // bridge0 runs once its carrier is seen (its peer is up) and holds a link-local IPv6 address.
    EXPECT_TRUE(spinUntil([] {
        auto bridges = KGConnectionDiagnostics::currentCableBridgeIPv6Interfaces();
        return std::find(bridges.begin(), bridges.end(), "bridge0") != bridges.end();
    }));
    EXPECT_EQ(KGConnectionDiagnostics::settingsListedBridges(),
              (std::set<std::string>{"bridge0", "thunderbolt0"}));
    // Veth ports are Ethernet-framed; loopback is no hardware port.
    const auto kinds = KGConnectionDiagnostics::hardwarePathKinds();
    EXPECT_EQ(kinds.count("en0") ? kinds.at("en0") : KGConnectionPathKind::usb,
              KGConnectionPathKind::ethernet);
    EXPECT_EQ(kinds.count("lo"), 0u);
}

// A port named like none of the usual ones counts by what the kernel says it is: here the test's
// own Ethernet interfaces (a veth pair) named br0 and usb0 and a real bridge named lan0 that holds
// the default route; a tunnel does not count.
TEST_F(RealInterfaces, ListsAnEthernetPortOfAnyName) {
    pair("br0", "usb0");
    ASSERT_TRUE(ip({"link", "add", "lan0", "type", "bridge"}));
    ASSERT_TRUE(ip({"tuntap", "add", "dev", "tun7", "mode", "tun"}));
    for (const char* name : {"lan0", "tun7"})
        ASSERT_TRUE(ip({"link", "set", name, "up"}));
    ASSERT_TRUE(ip({"addr", "add", "192.168.77.2/24", "dev", "br0"}));
    ASSERT_TRUE(ip({"addr", "add", "192.168.78.2/24", "dev", "usb0"}));
    ASSERT_TRUE(ip({"addr", "add", "10.44.0.2/24", "dev", "lan0"}));
    ASSERT_TRUE(ip({"addr", "add", "10.8.0.2/24", "dev", "tun7"}));
    ASSERT_TRUE(ip({"route", "add", "default", "via", "10.44.0.1", "dev", "lan0"}));

    EXPECT_EQ(ids(detectLocalInterfaces()), (std::vector<std::string>{
                                                "networkLink|br0|192.168.77.2",
                                                "networkLink|lan0|10.44.0.2",
                                                "networkLink|usb0|192.168.78.2",
                                            }));
}

// This computer on its LAN (enp3s0, the default route's port) beside Docker's bridge with a
// container's veth in it and libvirt's bridge: only enp3s0 is listed and suggested for a new
// network session; without it, nothing is, and the service says there is no network to connect
// from. A receiver behind libvirt's bridge lists that bridge, but a new session still starts on
// the LAN.
TEST_F(RealInterfaces, ContainerAndVirtualMachineBridgesAreNotTheNetwork) {
    pair("enp3s0", "lanpeer0"); // the LAN's end has no address here
    ASSERT_TRUE(ip({"link", "add", "docker0", "type", "bridge"}));
    ASSERT_TRUE(ip({"link", "add", "virbr0", "type", "bridge"}));
    pair("veth6a1f2c", "ceth0");
    ASSERT_TRUE(ip({"link", "set", "veth6a1f2c", "master", "docker0"}));
    for (const char* name : {"docker0", "virbr0"})
        ASSERT_TRUE(ip({"link", "set", name, "up"}));
    ASSERT_TRUE(ip({"addr", "add", "192.168.1.5/24", "dev", "enp3s0"}));
    ASSERT_TRUE(ip({"addr", "add", "172.17.0.1/16", "dev", "docker0"}));
    ASSERT_TRUE(ip({"addr", "add", "192.168.122.1/24", "dev", "virbr0"}));
    ASSERT_TRUE(ip({"route", "add", "default", "via", "192.168.1.1", "dev", "enp3s0"}));

    // What the kernel says of the ports: the veth is docker0's, the default route enp3s0's, and
    // nothing in this namespace is a device's own port.
    std::map<std::string, NetworkPort> ports;
    for (auto& port : NetworkInterfaces::current()->ports())
        ports[port.name] = port;
    ASSERT_EQ(ports.count("veth6a1f2c"), 1u);
    EXPECT_EQ(ports["veth6a1f2c"].master, "docker0");
    EXPECT_EQ(ports["docker0"].type, NetworkPort::Type::bridge);
    EXPECT_TRUE(ports["enp3s0"].holdsDefaultRoute);
    for (const auto& [name, port] : ports) {
        EXPECT_FALSE(port.physical) << name;
        EXPECT_EQ(port.holdsDefaultRoute, name == "enp3s0") << name;
    }

    EXPECT_EQ(ids(detectLocalInterfaces()), (std::vector<std::string>{"networkLink|enp3s0|192.168.1.5"}));
    ServiceFixture f;
    f.neighbours->systemInterfaces = true;
    f.neighbours->networkLink = true;
    auto& service = f.service();
    EXPECT_EQ(ids(service.localInterfaces()), (std::vector<std::string>{"networkLink|enp3s0|192.168.1.5"}));
    const auto suggested = service.suggestedInterfaceForNewSession(K::networkLink);
    ASSERT_TRUE(suggested);
    EXPECT_EQ(suggested->name, "enp3s0");
    EXPECT_FALSE(service.lacksLocalInterface(K::networkLink));

    KGDiscoveredReceiver guest;
    guest.serviceName = guest.receiverName = "Guest";
    guest.receiverID = "G";
    guest.networkIP = "192.168.122.50";
    f.neighbours->announce({guest});
    service.refreshLocalInterfaces(false);
    EXPECT_EQ(ids(service.localInterfaces()), (std::vector<std::string>{"networkLink|enp3s0|192.168.1.5",
                                                                        "networkLink|virbr0|192.168.122.1"}));
    EXPECT_EQ(service.suggestedInterfaceForNewSession(K::networkLink)->name, "enp3s0");
    f.neighbours->announce({});

    ASSERT_TRUE(ip({"addr", "del", "192.168.1.5/24", "dev", "enp3s0"}));
    service.refreshLocalInterfaces(false);
    EXPECT_TRUE(service.localInterfaces().empty());
    EXPECT_FALSE(service.suggestedInterfaceForNewSession(K::networkLink));
    EXPECT_TRUE(service.lacksLocalInterface(K::networkLink));
}

TEST_F(RealInterfaces, LinkAndAddressChangesAreReported) {
    int changes = 0;
    auto subscription = NetworkInterfaces::current()->observeChanges([&] { ++changes; });
    pair("bridge0", "en0");
    ASSERT_TRUE(spinUntil([&] { return changes > 0; }));
    const int afterLink = changes;
    ASSERT_TRUE(ip({"addr", "add", "169.254.3.4/16", "dev", "bridge0"}));
    ASSERT_TRUE(spinUntil([&] { return changes > afterLink; }));

    // A released subscription hears nothing more.
    subscription.reset();
    const int released = changes;
    ASSERT_TRUE(ip({"addr", "del", "169.254.3.4/16", "dev", "bridge0"}));
    spinFor(std::chrono::milliseconds(300));
    EXPECT_EQ(changes, released);
}

TEST(LinuxNetworkInterfacesWatch, WithoutANetlinkSocketNoSubscriptionIsGivenAndALaterAskWatches) {
    // A first watch, so that nothing the sanitizers check along this path needs a descriptor later.
    LinuxNetworkInterfaces warm;
    ASSERT_NE(warm.observeChanges([] {}), nullptr);
    LinuxNetworkInterfaces interfaces;
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // With the descriptor limit at the lowest free descriptor, no socket can be opened.
    const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    auto unavailable = interfaces.observeChanges([] {});
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_EQ(unavailable, nullptr);
    EXPECT_NE(interfaces.observeChanges([] {}), nullptr);
}
