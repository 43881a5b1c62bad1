#include "ModelReceivers.h"
#include "ModelTestKit.h"

#include "link/QELPairingStore.h"
#include "platform/sim/MemoryDisplaySystem.h"

#include <gtest/gtest.h>

namespace lumivane {
namespace {

using namespace std::chrono_literals;
using testkit::listedReceiver;
using testkit::ModelFixture;

KGDiscoveredReceiver unplugged(const std::string& id) {
    auto r = listedReceiver(id, 5120);
    r.thunderboltIP.clear();
    r.preferredIP = "10.0.0.9";
    return r;
}

// The model with the remembered iMac A selected on a Thunderbolt session; resumptions recorded.
struct CableFlow {
    QELSenderModel& start(std::vector<KGDiscoveredReceiver> listed) {
        m.f.neighbours->receivers = std::move(listed);
        m.hooks.resumeIfDue = [this](const std::string& reason) { resumed.push_back(reason); };
        m.f.service();
        m.session().setSelectedReceiverID("receiver:A");
        // The service restarts discovery as it starts: let that settle first.
        m.f.clock.advance(16s);
        return m.start();
    }
    void list(QELSenderModel& model, std::vector<KGDiscoveredReceiver> listed) {
        m.f.neighbours->announce(std::move(listed));
        model.refresh();
    }
    void pair(const std::string& key) {
        const std::vector<uint8_t> id(16, 0xAB);
        m.f.pairing->rememberReceiver(key, id);
    }
    static constexpr const char* kReappeared = "the iMac reappeared";
    static constexpr const char* kCameBack = "the iMac's Thunderbolt Bridge address came back (169.254.7.2)";

    ModelFixture m;
    std::vector<std::string> resumed;
};

struct ReplugFlow : CableFlow {
    ReplugFlow() { m.watchReplugs = true; }
};
class ReplugWatch : public ::testing::Test, public ReplugFlow {};

TEST_F(ReplugWatch, TheFirstLookResumesForTheIMacAndItsAddressInThatOrder) {
    auto& model = start({listedReceiver("A", 5120)});
    EXPECT_EQ(resumed, (std::vector<std::string>{kReappeared, kCameBack}));
    EXPECT_TRUE(model.cableWatch().preferredWasPresent);
    EXPECT_EQ(model.cableWatch().preferredBridgeIP, "169.254.7.2");
}

TEST_F(ReplugWatch, AnAddressBackWithinTwoSecondsIsTheSameCable) {
    for (const auto& [after, replug] : {std::pair{1500ms, false}, std::pair{2500ms, true}}) {
        SCOPED_TRACE(after.count());
        ReplugFlow flow;
        auto& model = flow.start({listedReceiver("A", 5120)});
        flow.resumed.clear();
        flow.list(model, {unplugged("A")});
        EXPECT_TRUE(model.cableWatch().bridgeLostAt.has_value());
        EXPECT_TRUE(flow.resumed.empty());
        testkit::Arrange::flow(model).pausedUntilReplug = true;
        testkit::Arrange::flow(model).disconnectedThisRun = true;
        testkit::Arrange::cable(model).headlessPairingStarted = {"receiver:A"};
        const double armedBefore = model.cableWatch().headlessArmedUntil;

        flow.m.f.clock.advance(after);
        flow.list(model, {listedReceiver("A", 5120)});
        EXPECT_EQ(flow.resumed, replug ? std::vector<std::string>{kCameBack} : std::vector<std::string>{});
        EXPECT_EQ(model.connectionFlow().pausedUntilReplug, !replug);
        EXPECT_EQ(model.connectionFlow().disconnectedThisRun, !replug);
        EXPECT_EQ(model.cableWatch().headlessPairingStarted.empty(), replug);
        if (replug) {
            EXPECT_GT(model.cableWatch().headlessArmedUntil, armedBefore);
        }
    }
}

TEST_F(ReplugWatch, GoneAndBackLiftsThePauseThenResumesTwice) {
    auto& model = start({listedReceiver("A", 5120)});
    resumed.clear();
    testkit::Arrange::flow(model).pausedUntilReplug = true;
    list(model, {});
    EXPECT_FALSE(model.connectionFlow().pausedUntilReplug);
    EXPECT_TRUE(model.cableWatch().bridgeLostAt.has_value());
    m.f.clock.advance(3s);
    list(model, {listedReceiver("A", 5120)});
    EXPECT_EQ(resumed, (std::vector<std::string>{kReappeared, kCameBack}));
}

TEST_F(ReplugWatch, QuietTimesOnlyRecord) {
    auto& model = start({listedReceiver("A", 5120)});
    resumed.clear();
    testkit::Arrange::flow(model).pausedUntilReplug = true;
    // Ten seconds after a wake the iMac goes: recorded, nothing lifted, no loss stamped.
    m.power->deliver(PowerEvents::Event::didWake);
    ModelFixture::turn();
    resumed.clear();
    m.f.clock.advance(10s);
    list(model, {});
    EXPECT_TRUE(model.connectionFlow().pausedUntilReplug);
    EXPECT_FALSE(model.cableWatch().bridgeLostAt.has_value());
    EXPECT_FALSE(model.cableWatch().preferredWasPresent);
    EXPECT_TRUE(resumed.empty());
    m.f.clock.advance(10s); // the wake's own follow-up runs out
    ModelFixture::turn();
}

TEST_F(ReplugWatch, AfterADiscoveryRestartAnAbsentIMacIsNotRecorded) {
    auto& model = start({listedReceiver("A", 5120)});
    resumed.clear();
    m.f.service().refreshLocalInterfaces(true);
    m.f.clock.advance(10s);
    list(model, {});
    EXPECT_TRUE(model.cableWatch().preferredWasPresent);
    EXPECT_EQ(model.cableWatch().preferredBridgeIP, "169.254.7.2");
    // Listed again with its address: the watch goes on (nothing changed).
    list(model, {listedReceiver("A", 5120)});
    EXPECT_TRUE(resumed.empty());
    auto moved = listedReceiver("A", 5120);
    moved.thunderboltIP = "169.254.9.9";
    list(model, {moved});
    EXPECT_EQ(resumed,
              std::vector<std::string>{"the iMac's Thunderbolt Bridge address came back (169.254.9.9)"});
}

class MovedCable : public ::testing::Test, public CableFlow {};

TEST_F(MovedCable, APairedIMacOnTheCableIsFollowedAfterEightSeconds) {
    pair("receiver:B");
    auto& model = start({unplugged("A"), listedReceiver("B", 5120)});
    ASSERT_TRUE(model.cableWatch().movedCable.has_value());
    EXPECT_EQ(model.cableWatch().movedCable->id, "receiver:B");
    EXPECT_TRUE(model.movedCableRecheckPending());
    m.f.clock.advance(8s);
    ModelFixture::turn();
    EXPECT_EQ(m.linesWith("[qel] the cable moved: connecting to"), 0u);
    m.f.clock.advance(100ms); // the recheck at 8.1 s
    ModelFixture::turn();
    EXPECT_EQ(m.linesWith("[qel] the cable moved: connecting to "), 1u) << m.dump();
    EXPECT_EQ(m.session().selectedReceiverID(), "receiver:B");
}

TEST_F(MovedCable, ADiscoveryRestartHoldsTheFollowingForFifteenSeconds) {
    pair("receiver:B");
    auto& model = start({unplugged("A"), listedReceiver("B", 5120)});
    m.f.clock.advance(2s);
    m.f.service().refreshLocalInterfaces(true);
    model.refresh();
    m.f.clock.advance(14900ms); // t + 16.9 s
    ModelFixture::turn();
    EXPECT_EQ(m.linesWith("[qel] the cable moved: connecting to"), 0u);
    m.f.clock.advance(200ms); // the recheck after t + 17 s
    ModelFixture::turn();
    EXPECT_EQ(m.linesWith("[qel] the cable moved: connecting to"), 1u) << m.dump();
}

TEST_F(MovedCable, NothingToFollow) {
    struct Case {
        const char* name;
        std::vector<KGDiscoveredReceiver> listed;
        std::vector<std::string> paired;
    };
    const std::vector<Case> cases = {
        {"both cabled", {listedReceiver("A", 5120), listedReceiver("B", 5120)}, {"receiver:B"}},
        {"never paired", {unplugged("A"), listedReceiver("B", 5120)}, {}},
        {"two others",
         {unplugged("A"), listedReceiver("B", 5120), listedReceiver("C", 5120)},
         {"receiver:B", "receiver:C"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CableFlow flow;
        for (const auto& key : c.paired)
            flow.pair(key);
        auto& model = flow.start(c.listed);
        EXPECT_FALSE(model.cableWatch().movedCable.has_value());
        EXPECT_EQ(flow.m.linesWith("[qel] not following a moved cable"), 0u);
    }
}

TEST_F(MovedCable, TheFirstBlockerIsLoggedOncePerChange) {
    pair("receiver:B");
    m.f.defaults->setBool("qel.autoConnect", false);
    auto& model = start({unplugged("A"), listedReceiver("B", 5120)});
    m.session().setQelSecurity(QELSecurityState::needsCode(60, false));
    model.refresh();
    EXPECT_EQ(m.linesWith("[qel] not following a moved cable: automatic connection is off"), 1u);
    EXPECT_EQ(m.linesWith("[qel] not following a moved cable: a pairing question is open"), 0u);
    model.setAutoConnect(true);
    model.refresh();
    EXPECT_EQ(m.linesWith("[qel] not following a moved cable: a pairing question is open"), 1u);
    model.setAutoConnect(false);
    model.refresh();
    EXPECT_EQ(m.linesWith("[qel] not following a moved cable: automatic connection is off"), 2u);

    model.setAutoConnect(true);
    m.session().setQelSecurity(QELSecurityState());
    m.power->deliver(PowerEvents::Event::didWake);
    ModelFixture::turn();
    model.refresh();
    EXPECT_EQ(m.linesWith("[qel] not following a moved cable: just woke"), 1u);
    EXPECT_FALSE(model.cableWatch().movedCable.has_value());
    m.f.clock.advance(20s); // the wake's own follow-up runs out
    ModelFixture::turn();
}

TEST_F(MovedCable, TheLoopRefreshesEveryEightSecondsWithoutATarget) {
    m.f.neighbours->loopRunning = true;
    auto& model = start({listedReceiver("A", 5120)});
    EXPECT_TRUE(model.movedCableRecheckPending());
    const int before = model.refreshCount();
    m.f.clock.advance(8s);
    ModelFixture::turn();
    EXPECT_GT(model.refreshCount(), before);
    EXPECT_TRUE(model.movedCableRecheckPending());
}

// No physical display: the fixture's one display taken away.
struct HeadlessFlow : CableFlow {
    HeadlessFlow() {
        m.displays->removePhysicalDisplay(m.physicalDisplay);
        m.hooks.resumeIfDue = [](const std::string&) {};
    }
    static KGDiscoveredReceiver onCable(const std::string& id) {
        auto r = listedReceiver(id, 5120);
        r.seenOnCableBridge = true;
        return r;
    }
    static constexpr const char* kStarting =
        "[qel] no physical display: starting pairing with A automatically";
};
class HeadlessPairing : public ::testing::Test, public HeadlessFlow {};

TEST_F(HeadlessPairing, StartsOnceTenSecondsAfterTheDisplayWent) {
    auto& model = start({onCable("A")});
    ASSERT_EQ(model.phase().kind(), QELPhase::Kind::ready) << model.phase().logName();
    EXPECT_TRUE(model.headlessRecheckPending());
    m.f.clock.advance(9900ms);
    ModelFixture::turn();
    EXPECT_EQ(m.linesWith(kStarting), 0u);
    m.f.clock.advance(100ms);
    ModelFixture::turn();
    EXPECT_EQ(m.linesWith(kStarting), 1u) << m.dump();
    EXPECT_TRUE(model.cableWatch().headlessPairingStarted.count("receiver:A"));
    model.refresh();
    ModelFixture::turn();
    EXPECT_EQ(m.linesWith("[qel] no physical display: starting pairing"), 1u);
}

TEST_F(HeadlessPairing, StartsForAReceiverResolvedOnThunderbolt0) {
    // Not seen on the bridge by discovery, but resolved at the link-local address of thunderbolt0.
    auto receiver = listedReceiver("A", 5120);
    receiver.resolvedIPv4Addresses = {receiver.thunderboltIP};
    m.interfaces = {{"thunderbolt0", "169.254.7.1"}};
    start({receiver});
    m.f.clock.advance(10s);
    ModelFixture::turn();
    EXPECT_EQ(m.linesWith(kStarting), 1u) << m.dump();
}

TEST_F(HeadlessPairing, NothingStartsWhenNotEligibleOrOutsideTheWindow) {
    struct Case {
        const char* name;
        std::vector<KGDiscoveredReceiver> listed;
        bool paired;
        bool late;
        bool displayBack;
    };
    const std::vector<Case> cases = {
        {"paired before", {onCable("A")}, true, false, false},
        {"two on the cable", {onCable("A"), onCable("B")}, false, false, false},
        {"outside the armed window", {onCable("A")}, false, true, false},
        {"a display came back", {onCable("A")}, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessFlow flow;
        if (c.paired) flow.pair("receiver:A");
        auto& model = flow.start(c.listed);
        if (c.late) {
            testkit::Arrange::cable(model).headlessArmedUntil = 0;
            model.refresh();
        }
        if (c.displayBack) {
            flow.m.f.clock.advance(8s);
            flow.m.displays->addPhysicalDisplay({{1920, 1080, 1920, 1080, 60}});
            model.refresh();
            EXPECT_FALSE(model.cableWatch().noPhysicalDisplaySince.has_value());
        }
        if (c.paired) {
            EXPECT_FALSE(model.headlessRecheckPending());
        }
        flow.m.f.clock.advance(20s);
        ModelFixture::turn();
        EXPECT_EQ(flow.m.linesWith("[qel] no physical display: starting pairing"), 0u);
    }
}

TEST_F(HeadlessPairing, WokenFiveSecondsAgoItWaitsTenMore) {
    m.f.defaults->setBool("qel.autoConnect", false); // no decision, no recheck yet
    auto& model = start({onCable("A")});
    ASSERT_FALSE(model.headlessRecheckPending());
    m.f.clock.advance(20s); // the display has been gone for 20 s
    testkit::Arrange::wake(model).awokeAt = m.f.clock.wall() - 5s;
    model.setAutoConnect(true);
    model.refresh();
    EXPECT_TRUE(model.headlessRecheckPending());
    m.f.clock.advance(9900ms);
    ModelFixture::turn();
    EXPECT_EQ(m.linesWith(kStarting), 0u);
    m.f.clock.advance(200ms);
    ModelFixture::turn();
    EXPECT_EQ(m.linesWith(kStarting), 1u) << m.dump();
}

} // namespace
} // namespace lumivane
