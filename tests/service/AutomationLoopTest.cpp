// The attempt, the loop, the sleep gate and the bridge redial on the fake clock, with the
// receivers the test announces.
#include "AutomationTestKit.h"

#include "platform/sim/ScriptedNetworkInterfaces.h"

#include <gtest/gtest.h>

#include <functional>

#include <net/if.h>

using namespace lumivane;
using namespace lumivane::testkit;
using A = KGSenderAutomation;

namespace {

KGDiscoveredReceiver receiverR() {
    KGDiscoveredReceiver r;
    r.serviceName = "iMac R";
    r.receiverName = "iMac R";
    r.receiverID = "R";
    return r;
}

class AutomationLoop : public ::testing::Test {
protected:
    void SetUp() override {
        f.neighbours->networkLink = true;
        interfaces = std::make_shared<ScriptedNetworkInterfaces>();
        NetworkInterfaces::setCurrent(interfaces);
    }
    void TearDown() override { NetworkInterfaces::setCurrent(nullptr); }

    ServiceFixture f;
    AutomationFixture a{f};
    std::shared_ptr<ScriptedNetworkInterfaces> interfaces;
};

} // namespace

TEST_F(AutomationLoop,
       RetriesPauseTwoSecondsThenFiveAfterAMinuteAndLogTheFirstThreeAndEveryThirtiethAttempt) {
    // A receiver that offers the cable only: every attempt ends at once after the settling wait.
    auto r = receiverR();
    r.thunderboltIP = "169.254.3.3";
    f.neighbours->announce({r});
    f.session(0).setTransportKind(KGTransportKind::networkLink);
    a.automation().run("connect", {{"retry", "1"}});
    a.advance(150);

    const auto ends = a.log->matching("announces no network address");
    ASSERT_GE(ends.size(), 30u) << a.log->dump();
    // Each attempt waits 1.5 s for the list to settle, then pauses.
    for (size_t i = 1; i < 19; ++i)
        EXPECT_NEAR(ends[i].at - ends[i - 1].at, 3.5, 0.06) << i;
    for (size_t i = 19; i < 30; ++i)
        EXPECT_NEAR(ends[i].at - ends[i - 1].at, 6.5, 0.06) << i;
    const auto attempts = a.log->matching("[automation] automatic connection attempt ");
    ASSERT_EQ(attempts.size(), 4u);
    EXPECT_EQ(attempts[3].text, "[automation] automatic connection attempt 30");
    EXPECT_EQ(f.session(0).statusState().kind(), KGDisplaySenderStatusState::Case::connectionFailed);
    EXPECT_EQ(a.log->count("did not become active"), 0u);
}

TEST_F(AutomationLoop, AReceiverListedDuringAPauseEndsItAtOnce) {
    f.session(0).setSelectedReceiverID("receiver:R");
    a.automation().run("connect", {{"retry", "1"}});
    a.advance(7); // the named wait gives up after 6 s, then the pause begins
    ASSERT_EQ(
        a.log->count("[automation] preferred monitor unavailable or ambiguous; waiting for that monitor"),
        1u);
    auto r = receiverR();
    r.thunderboltIP = "169.254.3.3";
    const double announced = a.now();
    f.neighbours->announce({r});
    a.advance(0.2);
    // The second attempt found it at once; nothing to dial from here, so it ends there.
    const auto ends = a.log->matching("[automation] no local interface for transport thunderboltBridge");
    ASSERT_EQ(ends.size(), 1u) << a.log->dump();
    EXPECT_LT(ends[0].at - announced, 0.1);
    EXPECT_EQ(f.session(0).receiverIP(), "169.254.3.3");
}

// No interface of this computer for the cable, the default transport: each attempt ends at once
// and says so, whether the receiver offers a cable address or not (waiting would show a failure as
// a connection under way), and the loop goes on: once the cable is in, it dials by itself. The line
// is written at every attempt, also those the loop does not number in the log.
TEST_F(AutomationLoop, ACableThisComputerHasNoInterfaceForEndsEachAttemptAndSaysSoUntilItIsThere) {
    using Case = KGDisplaySenderStatusState::Case;
    const std::string ended = "[automation] no local interface for transport thunderboltBridge";
    for (const bool cableAddress : {false, true}) {
        SCOPED_TRACE(cableAddress ? "the receiver offers a cable address" : "it offers a network address");
        f.neighbours->interfaces.clear();
        auto r = receiverR();
        (cableAddress ? r.thunderboltIP : r.networkIP) = cableAddress ? "169.254.3.3" : "10.0.0.9";
        f.neighbours->announce({r});
        auto& session = f.session(0);
        session.setSelectedReceiverID("receiver:R");
        session.setStatus(KGDisplaySenderStatusState(Case::stopped));
        const size_t before = a.log->count(ended);
        a.automation().run("connect", {{"retry", "1"}});
        a.advance(0.5);
        EXPECT_EQ(a.log->count(ended), before + 1) << a.log->dump();
        EXPECT_EQ(session.statusState(),
                  KGDisplaySenderStatusState::connectionFailed(
                      "no local interface for the Thunderbolt cable on this computer"));
        const std::string thirtieth = "[automation] automatic connection attempt 30";
        const size_t thirtiethBefore = a.log->count(thirtieth);
        for (int second = 0; second < 120 && a.log->count(thirtieth) == thirtiethBefore; ++second)
            a.advance(1);
        a.advance(0.5);
        EXPECT_NE(a.automation().continuousConnectTask(), nullptr) << "the loop goes on";
        EXPECT_EQ(a.log->count(thirtieth), thirtiethBefore + 1) << a.log->dump();
        EXPECT_EQ(a.log->count(ended), before + 30) << "said by each of the thirty attempts";
        EXPECT_EQ(session.statusState().kind(), Case::connectionFailed);
        EXPECT_EQ(a.log->count("waiting for it"), 0u);
    }

    // The cable goes in: the loop's next attempt dials over it, with nothing pressed.
    f.neighbours->interfaces = {{"bridge0", "169.254.1.1", KGTransportKind::thunderboltBridge}};
    a.advance(6);
    EXPECT_EQ(a.log->count("[automation] connecting to 169.254.3.3 from 169.254.1.1 via thunderboltBridge"),
              1u)
        << a.log->dump();
}

// Once a connection came up under the loop, a missing interface is a cable that went: the loop
// waits for it as before, and the status stays the connection's own.
TEST_F(AutomationLoop, AfterAConnectionTheLoopWaitsForACableThatWent) {
    auto r = receiverR();
    r.thunderboltIP = "169.254.3.3";
    a.automation().run("connect", {{"retry", "1"}});
    ASSERT_NE(a.automation().continuousConnectTask(), nullptr);
    a.automation().continuousConnectTask()->wasActive = true; // as the loop marks it once a connection is up
    f.neighbours->announce({r});
    a.advance(10);
    EXPECT_GE(a.log->count("[automation] no local interface for transport thunderboltBridge"), 2u)
        << a.log->dump();
    EXPECT_NE(a.automation().continuousConnectTask(), nullptr);
    EXPECT_NE(f.session(0).statusState().kind(), KGDisplaySenderStatusState::Case::connectionFailed);
}

TEST_F(AutomationLoop, TheSleepGateHoldsDialsFor120SecondsAndAWakeReleasesThem) {
    a.automation().sleepGate().install(a.power);
    a.automation().sleepGate().install(a.power);
    a.power->deliver(PowerEvents::Event::willSleep);
    a.advance(0.1);
    EXPECT_EQ(a.log->count("[automation] the system is going to sleep; no reconnects until it wakes"), 1u);

    // A one-shot connect with everything it needs ends with the sleep line.
    a.automation().run("connect", {{"receiver", "10.0.0.7"}, {"transport", "net"}, {"localip", "10.0.0.1"}});
    a.advance(7);
    EXPECT_EQ(a.log->count("[automation] the system is going to sleep; not connecting"), 1u) << a.log->dump();
    EXPECT_EQ(f.session(0).receiverIP(), "10.0.0.7");
    EXPECT_EQ(f.session(0).connection(), nullptr);

    const double start = a.now();
    a.automation().run("connect", {{"retry", "1"}});
    a.advance(110);
    EXPECT_EQ(a.log->count("automatic connection attempt"), 0u);
    a.advance(10);
    const auto awake =
        a.log->matching("[automation] still awake 120 s after willSleep; the sleep was refused");
    ASSERT_EQ(awake.size(), 1u);
    EXPECT_NEAR(awake[0].at - start, 120 - 7.1, 0.6);
    EXPECT_EQ(a.log->count("automatic connection attempt 1"), 1u);

    // A wake with no announcement before only opens the redial window; after one, it logs.
    a.power->deliver(PowerEvents::Event::screensDidWake);
    a.advance(0.1);
    EXPECT_EQ(a.automation().bridgeRedial().triggerReason(), "wake");
    EXPECT_EQ(a.log->count("the system is awake"), 0u);
    a.power->deliver(PowerEvents::Event::willSleep);
    a.power->deliver(PowerEvents::Event::didWake);
    a.power->deliver(PowerEvents::Event::screensDidWake);
    a.advance(0.1);
    EXPECT_EQ(a.log->count("[automation] the system is awake; reconnects allowed"), 1u);
    EXPECT_FALSE(a.automation().sleepGate().isSleeping());
}

// A "disconnect" link or a person's stop (the app ends the attempt so) while a one-shot attempt
// waits for its receiver: it gives up before it dials, at once or when its wait ends.
TEST_F(AutomationLoop, ADisconnectDuringAOneShotWaitKeepsItFromDialling) {
    auto& session = f.session(0);
    const std::pair<const char*, std::function<void()>> stops[] = {
        {"a disconnect link", [&] { a.automation().run("disconnect", {}); }},
        {"a person's stop", [&] { a.automation().endAttempt(); }},
    };
    auto r = receiverR();
    r.networkIP = "10.0.0.9";
    size_t replaced = 0;
    for (const auto& [name, stop] : stops) {
        SCOPED_TRACE(name);
        f.neighbours->announce({});
        a.automation().run("connect", {{"transport", "network"}, {"localip", "10.0.0.1"}});
        a.advance(1);
        EXPECT_TRUE(a.automation().attemptOnItsWay());
        f.neighbours->announce({r});
        a.advance(0.2);
        stop();
        EXPECT_FALSE(a.automation().attemptOnItsWay());
        a.advance(7);
        EXPECT_EQ(a.log->count("[automation] a newer action replaced this connect; not connecting"),
                  ++replaced)
            << a.log->dump();
        EXPECT_EQ(a.log->count("[automation] connecting to"), 0u);
        EXPECT_EQ(session.connection(), nullptr);
    }

    // The same request left alone dials, and is no longer on its way once it has.
    a.automation().run("connect", {{"transport", "network"}, {"localip", "10.0.0.1"}});
    a.advance(2);
    EXPECT_FALSE(a.automation().attemptOnItsWay());
    EXPECT_EQ(a.log->count("[automation] connecting to 10.0.0.9 from 10.0.0.1 via networkLink \xE2\x80\x94 "
                           "desktopMirror/standard1440p"),
              1u)
        << a.log->dump();
    EXPECT_EQ(session.selectedReceiverID(), "receiver:R");
}

// The loop stopped while its attempt waits, for its receiver or for a named path's probe: the
// attempt gives up once that wait ends, whatever the wait found, and dials nothing after the stop.
// Each wait runs its own course (the probe's is not cut short). The same loop left alone dials.
TEST_F(AutomationLoop, ALoopStoppedWhileItsAttemptWaitsDialsNothingAfterTheStop) {
    auto environment = a.automation().environment();
    environment.selectConnectionPath =
        [&](KGDiscoveredReceiver, KGConnectionPathPreference,
            std::optional<std::string>) -> QCoro::Task<std::optional<KGConnectionMeasurement>> {
        co_await a.automation().sleep(1.0, {});
        co_return KGConnectionMeasurement{
            {KGConnectionPathKind::ethernet, "eth0", "10.0.0.1", "10.0.0.9"}, 0.9, 0.5};
    };
    a.automation().setEnvironment(environment);
    auto& session = f.session(0);
    auto r = receiverR();
    r.networkIP = "10.0.0.9";
    struct Row {
        const char* name;
        A::Params params;
        bool inSight;
        double stopAt; // within the wait the row's attempt is in then
        double dialsAt;
    };
    const Row rows[] = {
        {"a receiver not in sight, by its address (the 6 s settling wait)",
         {{"receiver", "10.0.0.7"}},
         false,
         1.0,
         6.0},
        {"the one receiver in sight (the list settles in 1.5 s)", {}, true, 0.5, 1.5},
        {"a named path (probed for 1 s once the list settled)", {{"path", "ethernet"}}, true, 2.0, 2.5},
    };
    const std::pair<const char*, std::function<void()>> stops[] = {
        // The session's stop suspends automatic connection through the service's neighbours.
        {"a person's stop",
         [&] {
             session.stop(true);
             a.automation().suspendAutomaticReconnect("user stopped session");
         }},
        {"a disconnect link", [&] { a.automation().run("disconnect", {}); }},
    };
    const std::string dial = "[automation] connecting to";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        A::Params params = row.params;
        params.insert({{"retry", "1"}, {"transport", "network"}, {"localip", "10.0.0.1"}});
        f.neighbours->announce(row.inSight ? std::vector{r} : std::vector<KGDiscoveredReceiver>{});
        for (const auto& [stopName, stop] : stops) {
            SCOPED_TRACE(stopName);
            session.setSelectedReceiverID("");
            const size_t dialsBefore = a.log->count(dial);
            const size_t stoppedBefore =
                a.log->count("[automation] this connect was stopped while it waited; not connecting");
            a.automation().run("connect", params);
            a.advance(row.stopAt);
            ASSERT_EQ(a.log->count(dial), dialsBefore) << a.log->dump();
            stop();
            EXPECT_EQ(a.automation().continuousConnectTask(), nullptr);
            a.advance(8);
            EXPECT_EQ(a.log->count(dial), dialsBefore) << "dialled after the stop:\n" << a.log->dump();
            EXPECT_EQ(a.log->count("[automation] this connect was stopped while it waited; not connecting"),
                      stoppedBefore + 1)
                << a.log->dump();
            EXPECT_EQ(session.connection(), nullptr);
        }

        session.setSelectedReceiverID("");
        const size_t dialsBefore = a.log->count(dial);
        a.automation().run("connect", params);
        a.advance(row.dialsAt + 0.2);
        EXPECT_EQ(a.log->count(dial), dialsBefore + 1) << "left alone, the loop dials:\n" << a.log->dump();
        a.automation().run("disconnect", {});
        a.advance(0.1);
    }
}

TEST_F(AutomationLoop, AttemptsChooseTheirReceiverOrSayWhyNot) {
    auto r = receiverR();
    r.networkIP = "10.0.0.9";
    r.hostName = "imac-r.local.";
    auto s = receiverR();
    s.receiverID = "S";
    s.serviceName = s.receiverName = "iMac S";
    s.resolvedIPv4Addresses = {"10.0.0.20"};
    EXPECT_TRUE(A::matches("IMAC R", r));
    EXPECT_TRUE(A::matches("imac-r", r));
    EXPECT_TRUE(A::matches("10.0.0.20", s));
    EXPECT_TRUE(A::matches("receiver:s", s));
    EXPECT_FALSE(A::matches("10.0.0.9", s));
    EXPECT_EQ(A::automaticReceiver({r, s}, ""), std::nullopt);
    EXPECT_EQ(A::automaticReceiver({r}, "")->receiverID, "R");
    EXPECT_EQ(A::automaticReceiver({r, s}, "receiver:S")->receiverID, "S");
    EXPECT_EQ(A::automaticReceiver({r, r}, "receiver:R"), std::nullopt);

    f.neighbours->announce({r, s});
    a.automation().run("connect", {});
    a.advance(2);
    EXPECT_EQ(a.log->count("[automation] multiple receivers discovered and no preferred monitor is selected"),
              1u);
    a.automation().run("connect", {{"receiver", "receiver:X"}});
    a.advance(7);
    EXPECT_EQ(a.log->count("[automation] requested monitor identity is not available; aborting connect"), 1u);
    a.automation().run("connect", {{"path", "carrier-pigeon"}, {"receiver", "10.0.0.7"}});
    a.advance(0.1);
    EXPECT_EQ(a.log->count("[automation] unknown connection path 'carrier-pigeon'; aborting connect"), 1u);
    a.automation().run("connect", {{"session", "-1"}});
    EXPECT_EQ(a.log->count("[automation] invalid session '-1'; aborting connect"), 1u);
    // With a cable here, a receiver that offers no cable address yet is waited for.
    f.neighbours->interfaces = {{"bridge0", "169.254.1.1", KGTransportKind::thunderboltBridge}};
    a.automation().run("connect",
                       {{"receiver", "imac-r"}, {"mode", "sideways"}, {"preset", "4k"}, {"transport", "tb"}});
    a.advance(2);
    EXPECT_EQ(a.log->count("[automation] iMac R has no thunderboltBridge address yet; waiting for it"), 1u);
    EXPECT_EQ(a.log->count("unknown mode"), 0u); // the attempt ended before mode and preset
    A::applyModeAndPreset({{"mode", "sideways"}, {"preset", "4k"}}, f.session(0));
    EXPECT_EQ(a.log->count("[automation] unknown mode 'sideways' (ignored)"), 1u);
    EXPECT_EQ(f.session(0).capturePreset(), KGDisplayCapturePreset::crisp2160p60);
}

// A session the person removes while the attempt waits for its receiver is not dialled once the
// receiver appears: it would connect outside the list, where stopping all sessions cannot reach it.
TEST_F(AutomationLoop, ASessionRemovedWhileTheAttemptWaitsIsNotDialled) {
    f.service().addSession();
    auto removed = f.service().sessions().at(1);
    removed->setSelectedReceiverID("receiver:R");
    removed->setTransportKind(KGTransportKind::networkLink);
    a.automation().run("connect", {{"session", "2"}, {"localip", "10.0.0.5"}});
    a.advance(1);
    f.service().removeSession(*removed);
    ASSERT_EQ(f.service().sessions().size(), 1u);
    auto r = receiverR();
    r.networkIP = "10.0.0.9";
    f.neighbours->announce({r});
    a.advance(1);
    EXPECT_EQ(a.log->count("[automation] connecting to"), 0u) << a.log->dump();
    EXPECT_EQ(a.log->count("[automation] the session was removed while this connect waited; not connecting"),
              1u)
        << a.log->dump();
    EXPECT_EQ(removed->connection(), nullptr);
    EXPECT_NE(removed->receiverIP(), "10.0.0.9");
}

TEST(BridgeRedialRule, RowsInOrderAndTheWaitCap) {
    using B = KGBridgeRedial;
    B::Inputs due;
    due.rememberedAddress = "169.254.1.2";
    due.localBridgeIP = "169.254.1.1";
    due.secondsSinceTrigger = 9.99;
    EXPECT_EQ(B::decide(due), (B::Decision{true, "169.254.1.2", "169.254.1.1"}));
    std::vector<std::pair<const char*, std::function<void(B::Inputs&)>>> blockers{
        {"network link", [](B::Inputs& i) { i.transport = KGTransportKind::networkLink; }},
        {"busy", [](B::Inputs& i) { i.sessionBusy = true; }},
        {"sleeping", [](B::Inputs& i) { i.sleeping = true; }},
        {"own desktop", [](B::Inputs& i) { i.receiverUsesOwnDesktop = true; }},
        {"listed", [](B::Inputs& i) { i.listedWithBridgeAddress = true; }},
        {"window over", [](B::Inputs& i) { i.secondsSinceTrigger = 10.0; }},
        {"no trigger", [](B::Inputs& i) { i.secondsSinceTrigger.reset(); }},
        {"dialled lately", [](B::Inputs& i) { i.secondsSinceLastDial = 0.5; }},
        {"no local bridge", [](B::Inputs& i) { i.localBridgeIP.clear(); }},
        {"not link-local", [](B::Inputs& i) { i.rememberedAddress = "10.0.0.2"; }},
    };
    for (const auto& [name, change] : blockers) {
        auto inputs = due;
        change(inputs);
        EXPECT_EQ(B::decide(inputs), B::Decision::noRedial()) << name;
    }
    auto ipv6 = due;
    ipv6.rememberedAddress = "fe80::1";
    ipv6.cableBridgesIPv6 = {"bridge0"};
    EXPECT_EQ(B::decide(ipv6), (B::Decision{true, "fe80::1%bridge0", ""}));

    EXPECT_EQ(B::rememberable("fe80::1%bridge0"), "fe80::1");
    EXPECT_EQ(B::rememberable("169.254.9.9"), "169.254.9.9");
    EXPECT_EQ(B::rememberable("10.0.0.2"), "");
}

TEST_F(AutomationLoop, ABridgeLinkComingUpRedialsTheRememberedAddressDuringAPause) {
    const unsigned running = IFF_UP | IFF_RUNNING;
    interfaces->setAddresses(
        std::vector<InterfaceAddress>{InterfaceAddress::make("bridge0", "169.254.1.1", IFF_UP)});
    auto& session = f.session(0);
    session.setSelectedReceiverID("receiver:R");
    KGBridgeRedial::remember(*f.defaults, "169.254.1.2%bridge0", "receiver:R");
    KGBridgeRedial::remember(*f.defaults, "169.254.1.2", "receiver:R");
    EXPECT_EQ(f.writesOf(KGBridgeRedial::kAddressesKey), 1);
    EXPECT_EQ(KGBridgeRedial::rememberedAddress(*f.defaults, "receiver:R"), "169.254.1.2");

    a.automation().run("connect", {{"retry", "1"}});
    a.advance(7);
    ASSERT_EQ(a.log->count("preferred monitor unavailable"), 1u);
    EXPECT_EQ(a.log->count("redialing"), 0u);
    // A change that brings no link up triggers nothing.
    interfaces->notifyChanged();
    a.advance(0.1);
    EXPECT_EQ(a.automation().bridgeRedial().triggeredAt(), std::nullopt);

    interfaces->setAddresses(
        std::vector<InterfaceAddress>{InterfaceAddress::make("bridge0", "169.254.1.1", running)});
    const double plugged = a.now();
    interfaces->notifyChanged();
    a.advance(0.1);
    const auto dials =
        a.log->matching("[automation] redialing 169.254.1.2 over the Thunderbolt Bridge (link up: "
                        "bridge0/Link)");
    ASSERT_EQ(dials.size(), 1u) << a.log->dump();
    EXPECT_LT(dials[0].at - plugged, 0.1);
    EXPECT_EQ(session.receiverIP(), "169.254.1.2");
    EXPECT_EQ(session.localInterfaceIP(), "169.254.1.1");
    // Nothing answers there: the window allows a dial a second until it closes.
    a.advance(12);
    const auto all = a.log->matching("[automation] redialing 169.254.1.2");
    EXPECT_GE(all.size(), 5u);
    EXPECT_LE(all.size(), 11u);
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_GE(all[i].at - all[i - 1].at, 0.99);
    EXPECT_LT(all.back().at - plugged, 10.0);
}

TEST_F(AutomationLoop, WithoutALinkWatchTheLoopSaysSoAndTheNextLoopWatches) {
    interfaces->setWatchable(false);
    a.automation().run("connect", {{"retry", "1"}});
    a.advance(0.1);
    const std::string line = "[automation] cannot watch network links; redial only after a wake";
    const auto said = a.log->matching(line);
    ASSERT_EQ(said.size(), 1u) << a.log->dump();
    EXPECT_EQ(said[0].level, LogLevel::notice);

    interfaces->setWatchable(true);
    a.automation().run("connect", {{"retry", "1"}});
    a.advance(0.1);
    EXPECT_EQ(a.log->count(line), 1u);
    interfaces->setAddresses(std::vector<InterfaceAddress>{
        InterfaceAddress::make("bridge0", "169.254.1.1", IFF_UP | IFF_RUNNING)});
    interfaces->notifyChanged();
    a.advance(0.1);
    EXPECT_TRUE(a.automation().bridgeRedial().triggerReason().starts_with("link up: bridge0/Link"))
        << a.automation().bridgeRedial().triggerReason();
}

TEST_F(AutomationLoop, ANamedPathIsProbedAndDecidesTransportAndAddresses) {
    std::vector<std::pair<KGConnectionPathPreference, std::optional<std::string>>> asked;
    std::optional<KGConnectionMeasurement> answer;
    auto environment = a.automation().environment();
    environment.selectConnectionPath =
        [&](KGDiscoveredReceiver, KGConnectionPathPreference preference,
            std::optional<std::string> local) -> QCoro::Task<std::optional<KGConnectionMeasurement>> {
        asked.emplace_back(preference, local);
        co_return answer;
    };
    a.automation().setEnvironment(environment);
    auto r = receiverR();
    r.networkIP = "10.0.0.9";
    r.supportsHEVCDecode = true;
    f.neighbours->announce({r});
    auto& session = f.session(0);
    session.setSelectedReceiverID("receiver:R");
    session.setTransportKind(KGTransportKind::networkLink);

    a.automation().run("connect",
                       {{"receiver", "iMac R"}, {"connection", "WIRED"}, {"local-ip", "10.1.1.1"}});
    a.advance(2);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0],
              std::make_pair(KGConnectionPathPreference::wired, std::optional<std::string>("10.1.1.1")));
    EXPECT_EQ(a.log->count("[automation] no working wired path to iMac R; aborting connect"), 1u)
        << a.log->dump();

    // "path" wins over "connection", and the measured kind decides the transport.
    answer = KGConnectionMeasurement{{KGConnectionPathKind::usb, "eth9", "10.1.1.1", "10.1.1.2"}, 9.4, 0.8};
    a.automation().run("connect", {{"path", "usb"}, {"connection", "bogus"}, {"transport", "tb"}});
    a.advance(7); // no bridge address announced: the wait for the named receiver runs out
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].first, KGConnectionPathPreference::usb);
    EXPECT_EQ(session.transportKind(), KGTransportKind::networkLink);
    EXPECT_EQ(session.localInterfaceIP(), "10.1.1.1");
    EXPECT_EQ(session.receiverIP(), "10.1.1.2");
    EXPECT_EQ(session.receiverSupportsHEVCDecodeHint(), true);
    EXPECT_EQ(session.selectedReceiverID(), "receiver:R");
    EXPECT_EQ(a.log->count("[automation] connecting to 10.1.1.2 from 10.1.1.1 via networkLink"), 1u)
        << a.log->dump();
}
