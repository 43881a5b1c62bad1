// The record rules of a discovered receiver: reading the advertisement, identity, preferred and
// dialled addresses, matching, ordering and the display text.
#include "service/KGDiscoveredReceiver.h"
#include "platform/ServiceBrowser.h"
#include "service/ServiceText.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

using namespace lumivane;

namespace {

using TXT = std::vector<std::pair<std::string, std::string>>;

KGReceiverAdvertisement advertisement(const std::string& service, const TXT& txt,
                                      std::vector<std::string> resolvedIPv4 = {},
                                      std::vector<std::string> resolvedIPv6 = {}) {
    return {service, std::nullopt, TXTRecord::dictionary(TXTRecord::data(txt)), std::move(resolvedIPv4),
            std::move(resolvedIPv6)};
}

std::optional<KGDiscoveredReceiver> make(const KGReceiverAdvertisement& ad,
                                         std::vector<std::string> bridges = {"bridge0"}) {
    return KGReceiverRecords::make(ad, [bridges] { return bridges; });
}

KGDiscoveredReceiver named(const std::string& name, const std::string& ip, const std::string& service = "") {
    KGDiscoveredReceiver r;
    r.receiverName = name;
    r.preferredIP = ip;
    r.serviceName = service.empty() ? name + "@" + ip : service;
    return r;
}

} // namespace

TEST(TXTRecord, ReadsKeysAndValuesAsTheWireGivesThem) {
    std::vector<uint8_t> data = TXTRecord::data({{"name", "Studio"}, {"ip", "10.0.0.2"}, {"name", "second"}});
    data.push_back(4); // "flag" without "="
    for (char c : std::string("flag"))
        data.push_back(uint8_t(c));
    data.push_back(2); // "=x": no key
    data.push_back('=');
    data.push_back('x');
    data.push_back(0); // empty entry
    auto dictionary = TXTRecord::dictionary(data);
    EXPECT_EQ(dictionary.size(), 3u);
    EXPECT_EQ(std::string(dictionary["name"].begin(), dictionary["name"].end()), "Studio"); // the first one
    EXPECT_TRUE(dictionary.at("flag").empty());
    // A length that runs past the end ends the parse; what came before stays.
    data.push_back(200);
    data.push_back('a');
    EXPECT_EQ(TXTRecord::dictionary(data).size(), 3u);
    EXPECT_TRUE(TXTRecord::dictionary({}).empty());
}

TEST(KGDiscoveredReceiver, TXTValuesBecomeFields) {
    auto r = make(advertisement("Studio iMac", {{"name", "Studio"},
                                                {"receiverID", "1b4e28ba-2fa1-11d2-883f-0016d3cca427"},
                                                {"tbIP", "169.254.4.7"},
                                                {"usbIP", "169.254.9.9"},
                                                {"netIP", "192.168.1.20"},
                                                {"ethernetIP", "192.168.1.21"},
                                                {"wifiIP", "192.168.1.22"},
                                                {"version", "2.1"},
                                                {"supportsHEVCDecode", "1"},
                                                {"model", "iMac20,1"},
                                                {"os", "14.4"}}));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->serviceName, "Studio iMac");
    EXPECT_EQ(r->receiverName, "Studio");
    EXPECT_EQ(r->receiverID, "1B4E28BA-2FA1-11D2-883F-0016D3CCA427");
    EXPECT_EQ(r->stableIdentity(), "receiver:1B4E28BA-2FA1-11D2-883F-0016D3CCA427");
    EXPECT_EQ(r->preferredIP, "169.254.4.7");
    EXPECT_EQ(r->thunderboltIP, "169.254.4.7");
    EXPECT_EQ(r->usbIP, "169.254.9.9");
    EXPECT_EQ(r->networkIP, "192.168.1.20");
    EXPECT_EQ(r->ethernetIP, "192.168.1.21");
    EXPECT_EQ(r->wifiIP, "192.168.1.22");
    EXPECT_EQ(r->version, "2.1");
    EXPECT_TRUE(r->supportsHEVCDecode);
    EXPECT_EQ(r->receiverModel, "iMac20,1");
    EXPECT_EQ(r->receiverOS, "14.4");

    // Malformed values are read as the rules say, never rejected.
    auto odd = make(advertisement("Office", {{"ip", "10.0.0.9"},
                                             {"receiverID", "not-a-uuid"},
                                             {"supportsHEVCDecode", "true"},
                                             {"name", "\xff\xfeX"}}));
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->receiverID, "");
    EXPECT_EQ(odd->stableIdentity(), "service:Office");
    EXPECT_FALSE(odd->supportsHEVCDecode);
    EXPECT_EQ(odd->receiverName, "\xEF\xBF\xBD\xEF\xBF\xBDX"); // invalid UTF-8 as U+FFFD
}

TEST(KGDiscoveredReceiver, UUIDsAreCanonicalOrEmpty) {
    const std::pair<const char*, const char*> cases[] = {
        {"1b4e28ba-2fa1-11d2-883f-0016d3cca427", "1B4E28BA-2FA1-11D2-883F-0016D3CCA427"},
        {"1B4E28BA-2fa1-11D2-883f-0016D3CCA427", "1B4E28BA-2FA1-11D2-883F-0016D3CCA427"},
        {"1b4e28ba2fa111d2883f0016d3cca427", ""},
        {"1b4e28ba-2fa1-11d2-883f-0016d3cca42", ""},
        {"1b4e28ba-2fa1-11d2-883f-0016d3cca42g", ""},
        {"{1b4e28ba-2fa1-11d2-883f-0016d3cca427}", ""},
        {"", ""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(canonicalUUID(text), expected) << text;
}

TEST(KGDiscoveredReceiver, PreferredAddressAndTheNoAddressRule) {
    struct Case {
        TXT txt;
        std::vector<std::string> resolved;
        const char* preferred; // nullptr: no record
    };
    const Case cases[] = {
        {{{"ip", "10.0.0.1"}, {"tbIP", "169.254.1.1"}}, {"10.9.9.9"}, "10.0.0.1"},
        {{{"tbIP", "169.254.1.1"}, {"usbIP", "169.254.2.2"}}, {}, "169.254.1.1"},
        {{{"usbIP", "169.254.2.2"}, {"netIP", "10.0.0.3"}}, {}, "169.254.2.2"},
        {{{"netIP", "10.0.0.3"}}, {"10.0.0.4"}, "10.0.0.3"},
        {{{"name", "x"}}, {"10.0.0.4", "10.0.0.5"}, "10.0.0.4"},
        // Ethernet and Wi-Fi addresses never feed it: no address, no record.
        {{{"ethernetIP", "10.0.0.6"}, {"wifiIP", "10.0.0.7"}}, {}, nullptr},
        {{{"tbIP6", "fe80::1"}, {"ethernetIP", "10.0.0.6"}}, {}, ""}, // one cable bridge scopes it
        {{{"tbIP6", "2001:db8::1"}}, {}, nullptr},                    // not link-local
        {{{"tbIP6", "fe80::1%bridge0"}}, {}, nullptr},                // already scoped
    };
    for (const auto& c : cases) {
        auto r = make(advertisement("S", c.txt, c.resolved));
        SCOPED_TRACE(c.txt.front().first);
        ASSERT_EQ(r.has_value(), c.preferred != nullptr);
        if (r) {
            EXPECT_EQ(r->preferredIP, c.preferred);
        }
    }
    EXPECT_FALSE(make(advertisement("S", {{"tbIP6", "fe80::1"}}), {"bridge0", "bridge1"}));
}

TEST(KGDiscoveredReceiver, ThunderboltIPv6IsScopedToACableBridge) {
    struct Case {
        std::vector<std::string> resolvedIPv6;
        std::vector<std::string> bridges;
        const char* scoped;
        bool seen;
    };
    const Case cases[] = {
        {{}, {"bridge0"}, "fe80::1%bridge0", false},
        {{"fe80::1%bridge1"}, {"bridge0", "bridge1"}, "fe80::1%bridge1", true},
        {{"fe80::1%en0", "fe80::1%bridge1"}, {"bridge1"}, "fe80::1%bridge1", true},
        {{"fe80::1%en0"}, {"bridge0", "bridge1"}, "", false},
        {{"fe80::2%bridge0"}, {"bridge0"}, "fe80::1%bridge0", false},
        {{"fe80::1%thunderbolt0"}, {"thunderbolt0"}, "fe80::1%thunderbolt0", true},
        // A zone that is no cable bridge by name is dropped at the end.
        {{"fe80::1%en5"}, {"en5"}, "", true},
    };
    for (const auto& c : cases) {
        auto r = make(advertisement("S", {{"ip", "10.0.0.1"}, {"tbIP6", "fe80::1"}}, {}, c.resolvedIPv6),
                      c.bridges);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->thunderboltIPv6, c.scoped);
        EXPECT_EQ(r->seenOnCableBridge, c.seen);
    }
}

TEST(KGDiscoveredReceiver, PanelSummary) {
    const std::tuple<const char*, const char*, const char*, const char*> cases[] = {
        {"27 x 5K", "5120", "2880", "27 × 5K (5120 × 2880)"},
        {"", "5120", "2880", "5120 × 2880"},
        {"", "5120", "", ""},
        {"27 x 5K x 2", "", "", "27 × 5K × 2"},
        {"27x5K", "", "2880", "27x5K"},
    };
    for (const auto& [panel, width, height, expected] : cases)
        EXPECT_EQ(KGReceiverRecords::panelSummary(panel, width, height), expected);
}

TEST(KGDiscoveredReceiver, PanelSizeIsReadFromTheAdvertisedNumbersOnly) {
    using Size = std::optional<KGPanelSize>;
    const std::tuple<const char*, const char*, const char*, Size> cases[] = {
        {"", "5120", "2880", KGPanelSize{5120, 2880}},
        {"iMac (4480 x 2520)", "4480", "2520", KGPanelSize{4480, 2520}},
        {"5120 x 2880", "", "", std::nullopt}, // the panel text is the model's to read
        {"", "5120", "", std::nullopt},
        {"", "5120", "2880px", std::nullopt},
        {"", "-5120", "2880", std::nullopt},
        {"", "+5120", "2880", std::nullopt},
        {"", " 5120", "2880", std::nullopt},
        {"", "0", "2880", std::nullopt},
        {"", "65535", "65535", KGPanelSize{65535, 65535}},
        {"", "65536", "2880", std::nullopt},
        {"", "99999999999", "2", std::nullopt},
    };
    for (const auto& [panel, width, height, expected] : cases) {
        TXT txt{{"ip", "10.0.0.1"}, {"panel", panel}};
        if (*width) txt.emplace_back("panelWidth", width);
        if (*height) txt.emplace_back("panelHeight", height);
        auto r = make(advertisement("S", txt));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->panelSize, expected) << panel << " / " << width << " / " << height;
    }
}

TEST(KGDiscoveredReceiver, ResolvedAddressesByFamily) {
    auto block = [](const char* literal) {
        std::vector<uint8_t> out;
        if (std::string(literal).find(':') == std::string::npos) {
            sockaddr_in in{};
            in.sin_family = AF_INET;
            inet_pton(AF_INET, literal, &in.sin_addr);
            out.assign(reinterpret_cast<uint8_t*>(&in), reinterpret_cast<uint8_t*>(&in) + sizeof in);
        } else {
            sockaddr_in6 in6{};
            in6.sin6_family = AF_INET6;
            inet_pton(AF_INET6, literal, &in6.sin6_addr);
            out.assign(reinterpret_cast<uint8_t*>(&in6), reinterpret_cast<uint8_t*>(&in6) + sizeof in6);
        }
        return out;
    };
    std::vector<std::vector<uint8_t>> blocks{block("10.0.0.9"), block("10.0.0.10"), block("10.0.0.9"),
                                             block("fe80::1"), std::vector<uint8_t>(8, 0)};
    EXPECT_EQ(KGReceiverRecords::resolvedAddresses(blocks, AF_INET),
              (std::vector<std::string>{"10.0.0.10", "10.0.0.9"}));
    EXPECT_EQ(KGReceiverRecords::resolvedAddresses(blocks, AF_INET6), (std::vector<std::string>{"fe80::1"}));
}

TEST(KGDiscoveredReceiver, DialledAddressPerTransport) {
    KGDiscoveredReceiver r;
    r.thunderboltIP = "169.254.1.1";
    r.usbIP = "169.254.2.2";
    r.networkIP = "10.0.0.3";
    r.preferredIP = "169.254.1.1";
    int asked = 0;
    auto cable = [&](bool present) {
        return [&asked, present] {
            ++asked;
            return present;
        };
    };
    using K = KGTransportKind;
    EXPECT_EQ(r.ip(K::thunderboltBridge, "", cable(true)), "169.254.1.1");
    EXPECT_EQ(r.ip(K::networkLink, "", cable(true)), "169.254.2.2");
    EXPECT_EQ(r.ip(K::networkLink, "", cable(false)), "10.0.0.3");
    EXPECT_EQ(r.ip(K::networkLink, "169.254.77.1", cable(false)), "169.254.2.2");
    EXPECT_EQ(r.ip(K::networkLink, "192.168.1.4", cable(true)), "10.0.0.3");
    EXPECT_EQ(asked, 2); // only the empty local address asks

    // Never an address that is one of the cable addresses.
    KGDiscoveredReceiver n;
    n.thunderboltIP = "10.0.0.1";
    n.usbIP = "10.0.0.2";
    n.networkIP = "10.0.0.1";
    n.ethernetIP = "10.0.0.2";
    n.wifiIP = "";
    n.preferredIP = "10.0.0.1";
    n.resolvedIPv4Addresses = {"10.0.0.2", "10.0.0.5"};
    EXPECT_EQ(n.ip(K::networkLink, "", cable(false)), "10.0.0.5");
    n.resolvedIPv4Addresses = {"10.0.0.2"};
    EXPECT_EQ(n.ip(K::networkLink, "", cable(false)), "");

    // The cable: the bridge address, else a link-local preferred address that is not the USB
    // one, else the scoped IPv6 address (possibly empty).
    KGDiscoveredReceiver c;
    c.preferredIP = "169.254.2.2";
    c.usbIP = "169.254.2.2";
    c.thunderboltIPv6 = "fe80::1%bridge0";
    EXPECT_EQ(c.ip(K::thunderboltBridge, ""), "fe80::1%bridge0");
    c.thunderboltIPv6.clear();
    EXPECT_EQ(c.ip(K::thunderboltBridge, ""), "");
    c.usbIP = "169.254.3.3";
    EXPECT_EQ(c.ip(K::thunderboltBridge, ""), "169.254.2.2");
    c.preferredIP = "10.0.0.1";
    EXPECT_EQ(c.ip(K::thunderboltBridge, ""), "");
}

TEST(KGDiscoveredReceiver, PersistedIdentities) {
    KGDiscoveredReceiver r;
    r.serviceName = "Office iMac";
    r.preferredIP = "10.0.0.9";
    const std::pair<const char*, bool> withoutID[] = {
        {"  SERVICE:Office iMac \n", true},
        {"Office iMac|10.0.0.9", true},
        {"office imac", true},
        {"Office iMac|169.254.1.1", true},
        {"|Office iMac", true},
        {"Office", false},
        {"receiver:", false},
        {"   ", false},
        {"", false},
    };
    for (const auto& [stored, matches] : withoutID)
        EXPECT_EQ(r.matchesPersistedIdentity(stored), matches) << stored;
    r.receiverID = "1B4E28BA-2FA1-11D2-883F-0016D3CCA427";
    EXPECT_TRUE(r.matchesPersistedIdentity("receiver:1b4e28ba-2fa1-11d2-883f-0016d3cca427"));
    EXPECT_TRUE(r.matchesPersistedIdentity("1b4e28ba-2fa1-11d2-883f-0016d3cca427"));
    EXPECT_TRUE(r.matchesPersistedIdentity("service:office imac"));
    EXPECT_FALSE(r.matchesPersistedIdentity("receiver:00000000-0000-0000-0000-000000000000"));
}

TEST(KGDiscoveredReceiver, ShortHostAndDisplayText) {
    const std::pair<std::optional<std::string>, std::optional<std::string>> hosts[] = {
        {"Studio.local.", "Studio"}, {"Studio", "Studio"}, {".Studio.local", "Studio"},
        {"", std::nullopt},          {"..", std::nullopt}, {std::nullopt, std::nullopt},
    };
    for (const auto& [host, expected] : hosts) {
        KGDiscoveredReceiver r;
        r.hostName = host;
        EXPECT_EQ(r.shortHostName(), expected);
    }

    KGDiscoveredReceiver r;
    r.thunderboltIP = "169.254.4.7";
    r.preferredIP = "169.254.4.7";
    r.hostName = "Studio.local.";
    r.panelSummary = "5120 × 2880";
    EXPECT_EQ(r.displayText(), "Studio (169.254.4.7) · 5120 × 2880");

    KGDiscoveredReceiver several;
    several.thunderboltIPv6 = "fe80::1%bridge0";
    several.usbIP = "169.254.2.2";
    several.ethernetIP = "10.0.0.5";
    several.wifiIP = "10.0.0.5"; // the first label wins for a repeated address
    several.networkIP = "10.0.0.6";
    EXPECT_EQ(several.displayText(), "TB fe80::1%bridge0 · USB 169.254.2.2 · ETH 10.0.0.5 · NET 10.0.0.6");

    KGDiscoveredReceiver bare;
    bare.preferredIP = "10.0.0.8";
    EXPECT_EQ(bare.displayText(), "10.0.0.8");
}

TEST(KGDiscoveredReceiver, UpsertMatchesByIDThenByServiceName) {
    std::vector<KGDiscoveredReceiver> list;
    auto a = named("Studio", "169.254.1.1", "Studio iMac");
    a.receiverID = "1B4E28BA-2FA1-11D2-883F-0016D3CCA427";
    KGReceiverRecords::upsert(list, a);
    // The same receiver under a new service name replaces its record, service name included.
    auto moved = named("Studio", "169.254.1.2", "Studio iMac (2)");
    moved.receiverID = a.receiverID;
    KGReceiverRecords::upsert(list, moved);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].serviceName, "Studio iMac (2)");
    // Two advertisements without IDs and the same service name share one record.
    KGReceiverRecords::upsert(list, named("Office", "10.0.0.1", "Office"));
    KGReceiverRecords::upsert(list, named("Office", "10.0.0.2", "Office"));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].preferredIP, "10.0.0.2");
    // An ID against no ID falls back to the service name.
    auto withID = named("Office", "10.0.0.3", "Office");
    withID.receiverID = "00000000-0000-0000-0000-000000000001";
    KGReceiverRecords::upsert(list, withID);
    EXPECT_EQ(list.size(), 2u);
    // Different IDs never match, even under the same service name.
    auto other = named("Office", "10.0.0.4", "Office");
    other.receiverID = "00000000-0000-0000-0000-000000000002";
    KGReceiverRecords::upsert(list, other);
    EXPECT_EQ(list.size(), 3u);
}

TEST(KGDiscoveredReceiver, OrderIsByNameThenAddressAndKeepsCaseVariantsAsInserted) {
    auto names = [](const std::vector<KGDiscoveredReceiver>& list) {
        std::vector<std::string> out;
        for (const auto& r : list)
            out.push_back(r.receiverName + "/" + r.preferredIP);
        return out;
    };
    std::vector<KGDiscoveredReceiver> list;
    for (const auto& r :
         {named("iMac", "169.254.9.1"), named("Basement", "10.0.0.1"), named("imac", "10.0.0.2"),
          named("iMac", "169.254.10.2"), named("attic", "10.0.0.3")})
        KGReceiverRecords::upsert(list, r);
    // Identical names by address as text (10.2 before 9.1); iMac before imac as first inserted.
    EXPECT_EQ(names(list),
              (std::vector<std::string>{"attic/10.0.0.3", "Basement/10.0.0.1", "iMac/169.254.10.2",
                                        "iMac/169.254.9.1", "imac/10.0.0.2"}));

    std::vector<KGDiscoveredReceiver> reversed;
    KGReceiverRecords::upsert(reversed, named("imac", "10.0.0.2"));
    KGReceiverRecords::upsert(reversed, named("iMac", "10.0.0.1"));
    EXPECT_EQ(names(reversed), (std::vector<std::string>{"imac/10.0.0.2", "iMac/10.0.0.1"}));
    // Sorting again changes nothing: the order is a strict weak one.
    auto again = list;
    KGReceiverRecords::sort(again);
    EXPECT_EQ(names(again), names(list));
}

TEST(KGDiscoveredReceiver, InsertingInPlaceGivesTheOrderOfAppendingAndSorting) {
    // Case variants, accents, repeated names and addresses, in a scrambled but fixed order; every
    // third step updates an earlier record without changing its name or address.
    const std::vector<std::string> pool{"iMac",  "imac", "IMAC", "Basement", "attic",
                                        "Attic", "Zoë",  "zoe",  "Ämter"};
    const std::vector<std::string> addresses{"10.0.0.2", "10.0.0.10", "169.254.9.1"};
    std::vector<KGDiscoveredReceiver> inserted;
    std::vector<KGDiscoveredReceiver> sorted;
    uint32_t seed = 7;
    auto next = [&seed](size_t bound) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<size_t>((seed >> 16) % bound);
    };
    for (int step = 0; step < 300; ++step) {
        SCOPED_TRACE(step);
        KGDiscoveredReceiver record;
        if (step % 3 == 2 && !sorted.empty()) {
            record = sorted[next(sorted.size())];
            record.version = "v" + std::to_string(step);
            for (auto& existing : sorted)
                if (existing.serviceName == record.serviceName) existing = record;
        } else {
            record = named(pool[next(pool.size())], addresses[next(addresses.size())],
                           "service " + std::to_string(step));
            sorted.push_back(record);
            KGReceiverRecords::sort(sorted);
        }
        KGReceiverRecords::upsert(inserted, record);
        ASSERT_EQ(inserted, sorted);
    }
}
