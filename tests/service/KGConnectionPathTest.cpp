// Path words, candidate order and the choice among measurements, as tables.
#include "service/KGConnectionProbe.h"

#include <gtest/gtest.h>

using namespace lumivane;
using Kind = KGConnectionPathKind;
using P = KGConnectionPathPreference;

TEST(KGConnectionPathPreference, WordsInAnySpelling) {
    const std::pair<std::optional<std::string>, std::optional<P>> cases[] = {
        {"Thunderbolt Bridge", P::thunderbolt},
        {"wi-fi", P::wifi},
        {"solo cavo", P::wired},
        {" CABLE_ONLY\n", P::wired},
        {"best", P::automatic},
        {"USB-C", P::usb},
        {"lan", P::ethernet},
        {std::nullopt, std::nullopt},
        {"fastest", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [word, expected] : cases) {
        SCOPED_TRACE(word.value_or("<absent>"));
        EXPECT_EQ(KGConnectionPathPreferences::parse(word), expected);
    }
}

namespace {
KGDiscoveredReceiver receiverWith(std::vector<std::string> resolved, std::string thunderbolt = {}) {
    KGDiscoveredReceiver receiver;
    receiver.serviceName = "desk";
    receiver.thunderboltIP = std::move(thunderbolt);
    receiver.resolvedIPv4Addresses = std::move(resolved);
    return receiver;
}
} // namespace

TEST(KGConnectionCandidates, KindsEndpointsAndOrder) {
    using Interfaces = std::vector<KGConnectionDiagnostics::LocalInterface>;
    struct Case {
        const char* what;
        KGDiscoveredReceiver receiver;
        Interfaces interfaces;
        KGConnectionDiagnostics::HardwareKinds kinds;
        std::vector<KGConnectionCandidate> expected;
    };
    const Case cases[] = {
        {"the bridge's only address",
         receiverWith({}, "169.254.1.2"),
         {{"bridge0", "169.254.1.1"}},
         {},
         {{Kind::thunderbolt, "bridge0", "169.254.1.1", "169.254.1.2"}}},
        {"never the interface's own address",
         receiverWith({"169.254.1.1"}, "169.254.1.2"),
         {{"bridge0", "169.254.1.1"}},
         {},
         {{Kind::thunderbolt, "bridge0", "169.254.1.1", "169.254.1.2"}}},
        {"a bridge with a private address gives nothing",
         receiverWith({"192.168.1.9"}, "169.254.1.2"),
         {{"bridge0", "192.168.1.5"}},
         {},
         {}},
        {"Wi-Fi takes the receiver address on its own subnet",
         receiverWith({"192.168.1.9", "10.0.0.9"}),
         {{"en0", "192.168.1.5"}},
         {{"en0", Kind::wifi}},
         {{Kind::wifi, "en0", "192.168.1.5", "192.168.1.9"}}},
        {"no shared subnet: every private address",
         receiverWith({"192.168.7.9", "10.0.0.9"}),
         {{"eth1", "192.168.1.5"}},
         {},
         {{Kind::ethernet, "eth1", "192.168.1.5", "10.0.0.9"},
          {Kind::ethernet, "eth1", "192.168.1.5", "192.168.7.9"}}},
        {"direct links, sorted by address as text",
         receiverWith({"169.254.100.2"}, "169.254.50.1"),
         {{"en5", "169.254.9.9"}, {"bridge0", "169.254.1.1"}},
         {},
         {{Kind::thunderbolt, "bridge0", "169.254.1.1", "169.254.100.2"},
          {Kind::thunderbolt, "bridge0", "169.254.1.1", "169.254.50.1"},
          {Kind::usb, "en5", "169.254.9.9", "169.254.100.2"},
          {Kind::usb, "en5", "169.254.9.9", "169.254.50.1"}}},
        {"wl-named Wi-Fi without a hardware kind gives nothing",
         receiverWith({"192.168.1.9"}),
         {{"wlan0", "192.168.1.5"}},
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(KGConnectionDiagnostics::connectionCandidates(c.receiver, c.interfaces, c.kinds),
                  c.expected);
    }
}

TEST(KGConnectionMeasurements, FastEnoughThenQuickerThenBetterKind) {
    auto measure = [](Kind kind, double gbps, double ms) {
        return KGConnectionMeasurement{{kind, "if", "1.1.1.1", "2.2.2.2"}, gbps, ms};
    };
    const auto tb = measure(Kind::thunderbolt, 9.0, 1.2);
    const auto eth = measure(Kind::ethernet, 8.5, 0.3);
    const auto tbClose = measure(Kind::thunderbolt, 9.0, 0.4);
    const auto wifi = measure(Kind::wifi, 0.5, 0.1);
    const auto slowTb = measure(Kind::thunderbolt, 5.0, 0.1);
    struct Case {
        std::vector<KGConnectionMeasurement> measurements;
        P preference;
        std::optional<KGConnectionMeasurement> expected;
    };
    const Case cases[] = {
        {{tb, eth}, P::automatic, eth},      {{tbClose, eth}, P::automatic, tbClose},
        {{tb, slowTb}, P::automatic, tb}, // outside 90 % of the best, however quick
        {{wifi}, P::wired, std::nullopt},    {{tb, eth}, P::usb, std::nullopt},
        {{tb, eth, wifi}, P::ethernet, eth}, {{}, P::automatic, std::nullopt},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(KGConnectionDiagnostics::selectBestMeasurement(cases[i].measurements, cases[i].preference),
                  cases[i].expected);
    }
}
