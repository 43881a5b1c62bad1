// The inventory and classification rules of this machine's interfaces, as tables.
#include "service/KGConnectionDiagnostics.h"
#include "platform/sim/ScriptedNetworkInterfaces.h"
#include "service/KGConfigurationDiagnostics.h"
#include "testing/MissingPart.h"
#include "testing/SmallFolder.h"

#include <gtest/gtest.h>

#include <net/if.h>

#include <algorithm>
#include <filesystem>

using namespace lumivane;
using namespace lumivane::KGConnectionDiagnostics;

namespace {
constexpr unsigned kUp = IFF_UP | IFF_RUNNING;
}

TEST(KGConnectionDiagnostics, IPv4InventorySkipsLoopbackDownAndOtherFamilies) {
    std::vector<InterfaceAddress> table{
        InterfaceAddress::make("lo", "127.0.0.1", kUp | IFF_LOOPBACK),
        InterfaceAddress::make("en0", "192.168.1.5", kUp),
        InterfaceAddress::make("en0", "192.168.1.6", kUp),
        InterfaceAddress::make("en0", "fe80::1", kUp),
        InterfaceAddress::make("en1", "10.0.0.1", IFF_RUNNING), // down
        InterfaceAddress::make("bridge0", "169.254.3.4", IFF_UP),
        InterfaceAddress::make("en2", "", kUp), // no address
    };
    EXPECT_EQ(ipv4Interfaces(table),
              (std::vector<LocalInterface>{
                  {"en0", "192.168.1.5"}, {"en0", "192.168.1.6"}, {"bridge0", "169.254.3.4"}}));
    EXPECT_TRUE(ipv4Interfaces(std::nullopt).empty());
}

TEST(KGConnectionDiagnostics, IPv4Octets) {
    const std::pair<const char*, bool> cases[] = {
        {"169.254.0.1", true},    {"169.254.1", false},    {"169.254..1", false}, {"169.254.1.256", false},
        {"169.254.1.1.1", false}, {"169.254.1.-1", false}, {"a.b.c.d", false},    {"", false},
        {"169.254.1.1 ", false},  {"0.0.0.0", true},
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(ipv4Octets(text).has_value(), valid) << text;
    EXPECT_EQ(uniqueIPv4Addresses({"10.0.0.1", "bad", "10.0.0.2", "10.0.0.1"}),
              (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
}

TEST(KGConnectionDiagnostics, DirectCableLinks) {
    const std::tuple<const char*, const char*, bool> links[] = {
        {"en5", "169.254.7.8", true},      {"eth1", "169.254.7.8", true},
        {"bridge0", "169.254.7.8", false}, {"thunderbolt0", "169.254.7.8", false},
        {"en5", "10.0.0.1", false},        {"wlan0", "169.254.7.8", false},
        {"en5", "169.254.7", false},
    };
    for (const auto& [name, ip, direct] : links)
        EXPECT_EQ(isDirectLinkInterface(name, ip), direct) << name << " " << ip;

    const std::vector<LocalInterface> list{{"en0", "169.254.1.1"}, {"en5", "169.254.7.8"}};
    EXPECT_EQ(directCableInterface(list, {{"en0", KGConnectionPathKind::wifi}}),
              (LocalInterface{"en5", "169.254.7.8"}));
    EXPECT_EQ(directCableInterface(list, {}), (LocalInterface{"en0", "169.254.1.1"}));
    EXPECT_FALSE(directCableInterface(
        list, {{"en0", KGConnectionPathKind::wifi}, {"en5", KGConnectionPathKind::wifi}}));

    auto kinds = hardwarePathKinds({{"wlp2s0", NetworkPort::Type::wifi},
                                    {"en0", NetworkPort::Type::ethernet},
                                    {"bridge0", NetworkPort::Type::bridge},
                                    {"tun0", NetworkPort::Type::other}});
    EXPECT_EQ(kinds, (HardwareKinds{{"wlp2s0", KGConnectionPathKind::wifi},
                                    {"en0", KGConnectionPathKind::ethernet}}));
}

TEST(KGConnectionDiagnostics, CableBridgesWithLinkLocalIPv6) {
    std::vector<InterfaceAddress> table{
        InterfaceAddress::make("bridge1", "fe80::2", kUp),
        InterfaceAddress::make("bridge0", "fe80::1", kUp),
        InterfaceAddress::make("bridge0", "fe80::3", kUp),
        InterfaceAddress::make("bridge2", "fe80::4", IFF_UP),  // up, not running
        InterfaceAddress::make("bridge3", "2001:db8::1", kUp), // not link-local
        InterfaceAddress::make("thunderbolt0", "fe80::5", kUp),
        InterfaceAddress::make("en0", "fe80::6", kUp),
        InterfaceAddress::make("bridge4", "169.254.1.1", kUp),
    };
    EXPECT_EQ(bridgeIPv6Interfaces(table), (std::vector<std::string>{"bridge0", "bridge1", "thunderbolt0"}));
    const std::vector<NetworkPort> ports{{"bridge0", NetworkPort::Type::bridge},
                                         {"thunderbolt0", NetworkPort::Type::ethernet},
                                         {"en0", NetworkPort::Type::ethernet}};
    EXPECT_EQ(settingsListedBridges(ports), (std::set<std::string>{"bridge0", "thunderbolt0"}));
    EXPECT_EQ(cableBridgeIPv6Interfaces(table, ports), (std::vector<std::string>{"bridge0", "thunderbolt0"}));
    EXPECT_TRUE(cableBridgeIPv6Interfaces(std::nullopt, ports).empty());
}

TEST(KGConnectionDiagnostics, ScopesAndScopedAddresses) {
    EXPECT_EQ(ipv6Scope("fe80::1%bridge0"), "bridge0");
    EXPECT_EQ(ipv6Scope("fe80::1%"), std::nullopt);
    EXPECT_EQ(ipv6Scope("fe80::1"), std::nullopt);

    const std::pair<const char*, bool> scoped[] = {
        {"fe80::1%bridge0", true}, {"fe80::1%thunderbolt0", true}, {"fe80::1%en0", false},
        {"fe80::1", false},        {"2001:db8::1%bridge0", false}, {"169.254.1.1%bridge0", false},
        {"fe80::1%", false},       {"febf::1%bridge1", true},      {"fec0::1%bridge1", false},
    };
    for (const auto& [text, expected] : scoped)
        EXPECT_EQ(isScopedBridgeIPv6(text), expected) << text;

    const std::vector<LocalInterface> list{
        {"bridge0", "169.254.10.1"}, {"en0", "192.168.1.5"}, {"thunderbolt0", "169.254.11.1"}};
    EXPECT_EQ(interfaceName("192.168.1.5", list), "en0");
    EXPECT_EQ(interfaceName("", list), std::nullopt);
    const std::tuple<const char*, const char*, const char*> hosts[] = {
        {"169.254.20.30", "169.254.10.1", "169.254.20.30%bridge0"},
        {"169.254.20.30", "169.254.11.1", "169.254.20.30%thunderbolt0"},
        {"169.254.1.2%bridge1", "169.254.10.1", "169.254.1.2%bridge1"},
        {"10.0.0.2", "169.254.10.1", "10.0.0.2"},
        {"169.254.20.30", "192.168.1.5", "169.254.20.30"},
        {"169.254.20.30", "", "169.254.20.30"},
    };
    for (const auto& [receiver, local, expected] : hosts)
        EXPECT_EQ(scopedReceiverHost(receiver, local, list), expected);
}

TEST(KGConnectionDiagnostics, ScopingTheAdvertisedBridgeAddress) {
    struct Case {
        const char* advertised;
        std::vector<std::string> resolved;
        std::vector<std::string> bridges;
        const char* scoped;
        bool seen;
    };
    const Case cases[] = {
        {"fe80::1", {}, {"bridge0"}, "fe80::1%bridge0", false},
        {"fe80::1", {}, {"bridge0", "bridge1"}, "", false},
        {"fe80::1", {"fe80::1%bridge1"}, {"bridge0", "bridge1"}, "fe80::1%bridge1", true},
        {"fe80::1", {"fe80:0:0::1%bridge1"}, {"bridge0", "bridge1"}, "fe80::1%bridge1", true},
        {"fe80::1", {"fe80::1"}, {"bridge0"}, "fe80::1%bridge0", false},
        {"fe80::1", {"fe80::1%en0"}, {"bridge0", "bridge1"}, "", false},
        {"fe80::1%bridge0", {"fe80::1%bridge0"}, {"bridge0"}, "", false},
        {"2001:db8::1", {"2001:db8::1%bridge0"}, {"bridge0"}, "", false},
        {"not an address", {}, {"bridge0"}, "", false},
        {"fe80::1", {}, {}, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.advertised);
        EXPECT_EQ(scopedBridgeIPv6(c.advertised, c.resolved, c.bridges), c.scoped);
        EXPECT_EQ(seenOnCableBridge(c.advertised, c.resolved, c.bridges), c.seen);
    }
}

TEST(KGConnectionDiagnostics, CurrentFormsReadTheInstalledTables) {
    auto tables = std::make_shared<ScriptedNetworkInterfaces>();
    auto previous = NetworkInterfaces::setCurrent(tables);
    tables->setAddresses(std::vector<InterfaceAddress>{InterfaceAddress::make("en3", "169.254.9.9", kUp)});
    tables->setPorts({{"en3", NetworkPort::Type::wifi}});
    EXPECT_EQ(currentIPv4Interfaces(), (std::vector<LocalInterface>{{"en3", "169.254.9.9"}}));
    EXPECT_FALSE(hasDirectCableNow()); // a Wi-Fi port is no cable
    tables->setPorts({{"en3", NetworkPort::Type::ethernet}});
    EXPECT_TRUE(hasDirectCableNow());
    tables->setAddresses(std::nullopt); // getifaddrs failed
    EXPECT_TRUE(currentIPv4Interfaces().empty());
    EXPECT_TRUE(currentBridgeIPv6Interfaces().empty());
    NetworkInterfaces::setCurrent(previous);
}

namespace {
// This machine's network interfaces as sysfs lists them, one per (name, driver), in place of the
// real ones in the test's own mount namespace; an empty driver is a virtual one.
class FakeSysfs {
public:
    using Interfaces = std::vector<std::pair<std::string, std::string>>;
    explicit FakeSysfs(const Interfaces& interfaces) : folder_("/sys/class/net", "0755") {
        if (!folder_.mounted()) return;
        for (const auto& [name, driver] : interfaces) {
            const auto device = std::filesystem::path("/sys/class/net") / name / "device";
            std::filesystem::create_directories(device);
            if (!driver.empty())
                std::filesystem::create_symlink("../../../../bus/thunderbolt/drivers/" + driver,
                                                device / "driver");
        }
    }
    bool mounted() const { return folder_.mounted(); }

private:
    testkit::SmallFolder folder_;
};
} // namespace

TEST(InterfaceNaming, CableBridgesByNameOrByTheThunderboltDriver) {
    if (auto why = testkit::SmallFolder::enterPrivateMounts(); !why.empty())
        SKIP_MISSING_PART() << "no private mount namespace here (" << why << ")";
    FakeSysfs sysfs({{"tbt-dock", "thunderbolt-net"},
                     {"eth7", "thunderbolt-net"},
                     {"eth1", "e1000e"},
                     {"veth0", ""},
                     {"thunderbolt0", "thunderbolt-net"}});
    ASSERT_TRUE(sysfs.mounted());
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"bridge0", "", true},
        {"thunderbolt0", "thunderbolt-net", true},
        {"thunderbolt1", "", true}, // named by the driver, not yet in sysfs
        {"tbt-dock", "thunderbolt-net", true},
        {"eth7", "thunderbolt-net", true},
        {"eth1", "e1000e", false},
        {"veth0", "", false},
        {"en0", "", false},
        {"br0", "", false},
        {"../../tbt-dock", "", false}, // never a path
        {"", "", false},
    };
    for (const auto& [name, driver, bridge] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(InterfaceNaming::driverName(name), driver);
        EXPECT_EQ(InterfaceNaming::isCableBridge(name), bridge);
        EXPECT_EQ(InterfaceNaming::isLinkLocalCableBridge(name, "169.254.4.4"), bridge);
        EXPECT_FALSE(InterfaceNaming::isLinkLocalCableBridge(name, "10.0.0.4"));
    }
    // A renamed Thunderbolt port with an Ethernet-style name is the bridge, not a USB link.
    EXPECT_FALSE(isDirectLinkInterface("eth7", "169.254.7.8"));
    EXPECT_TRUE(isDirectLinkInterface("eth1", "169.254.7.8"));
    EXPECT_EQ(scopedReceiverHost("169.254.9.9", "169.254.1.1", {{"tbt-dock", "169.254.1.1"}}),
              "169.254.9.9%tbt-dock");
    EXPECT_TRUE(isScopedBridgeIPv6("fe80::1%thunderbolt0"));
}

TEST(InterfaceNaming, TheConfigurationCheckAcceptsEveryCableBridge) {
    if (auto why = testkit::SmallFolder::enterPrivateMounts(); !why.empty())
        SKIP_MISSING_PART() << "no private mount namespace here (" << why << ")";
    FakeSysfs sysfs(FakeSysfs::Interfaces{{"tbt-dock", "thunderbolt-net"}});
    ASSERT_TRUE(sysfs.mounted());
    const std::pair<const char*, KGConfigurationCheckState> cases[] = {
        {"bridge0", KGConfigurationCheckState::passed},
        {"thunderbolt0", KGConfigurationCheckState::passed},
        {"tbt-dock", KGConfigurationCheckState::passed},
        {"eth0", KGConfigurationCheckState::attention},
    };
    for (const auto& [name, state] : cases) {
        SCOPED_TRACE(name);
        KGConfigurationDiagnosticSnapshot snapshot;
        snapshot.transportIsThunderbolt = true;
        snapshot.localInterfaceName = name;
        const auto rows = KGConfigurationDiagnostics::checks(snapshot);
        auto link =
            std::find_if(rows.begin(), rows.end(), [](const auto& row) { return row.id == "local_link"; });
        ASSERT_NE(link, rows.end());
        EXPECT_EQ(link->state, state);
    }
}
