// The automation dialling the test receiver over loopback: URL and launch-argument connects, the
// loop reconnecting after the receiver comes back, and ending when the iMac takes its desktop.
#include "AutomationTestKit.h"

#include "TestReceiver.h"
#include "secure/qel_secure.h"
#include "testing/IpCommand.h"
#include "testing/MissingPart.h"
#include "testing/PrivateNetwork.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace lumivane;
using namespace lumivane::testkit;
using namespace std::chrono_literals;
using A = KGSenderAutomation;

namespace {

class AutomationRoad : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(qel_sec_global_init(), 0);
        f.defaults->setString("qv.kgdisplaysender.language", "english");
        f.neighbours->networkLink = true;
        f.neighbours->interfaces = {{"lo", "127.0.0.1", KGTransportKind::networkLink}};
        f.sessionEnvironment.powerEvents = std::make_shared<SimPowerEvents>();
        startReceiver();
        automation = std::make_unique<AutomationFixture>(f, &Clock::system());
    }
    void TearDown() override {
        automation.reset();
        if (receiver) receiver->stop();
    }

    void startReceiver(testreceiver::TestReceiverScript script = {}) {
        testreceiver::TestReceiverOptions options;
        options.port = port ? port : (hasPrivateNetwork() ? KGDisplaySenderSession::kReceiverPort : 0);
        options.decodeVideo = false;
        options.script = std::move(script);
        receiver = std::make_unique<testreceiver::TestReceiver>(options);
        std::string error;
        auto bound = receiver->start(&error);
        ASSERT_TRUE(bound) << error;
        port = *bound;
        f.sessionEnvironment.receiverPort = port;
    }

    // Spins the main loop, answering a pairing code the receiver offers, until `condition` holds.
    bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 30s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!condition()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            if (!f.service().sessions().empty()) {
                auto& session = f.session(0);
                if (session.qelSecurity().kind() == QELSecurityState::Kind::needsCode && receiver &&
                    !receiver->offeredCode().empty())
                    session.qelSubmitPairingCode(receiver->offeredCode());
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }
    bool secured() {
        auto& session = f.session(0);
        return session.isConnected() && session.qelSecurity().kind() == QELSecurityState::Kind::encrypted;
    }
    std::string log() const { return automation->log->dump(); }

    ServiceFixture f;
    std::unique_ptr<AutomationFixture> automation;
    std::unique_ptr<testreceiver::TestReceiver> receiver;
    uint16_t port = 0;
};

} // namespace

TEST_F(AutomationRoad, AConnectURLWithAPlainAddressPairsAndSecuresTheSession) {
    automation->automation().qelHandle(
        std::string("lumivane://connect?receiver=127.0.0.1&transport=network&localip=127.0.0.1&preset=1080p"),
        false);
    ASSERT_TRUE(waitUntil([&] { return secured(); })) << log();
    auto& session = f.session(0);
    EXPECT_EQ(session.transportKind(), KGTransportKind::networkLink);
    EXPECT_EQ(session.capturePreset(), KGDisplayCapturePreset::standard1080p);
    EXPECT_EQ(session.selectedReceiverID(), "");
    EXPECT_EQ(automation->log->count(
                  "[automation] connecting to 127.0.0.1 from 127.0.0.1 via networkLink \xE2\x80\x94 "
                  "desktopMirror/standard1080p"),
              1u)
        << log();
    EXPECT_EQ(automation->automation().continuousConnectTask(), nullptr);
}

TEST_F(AutomationRoad, LaunchArgumentsConnectTheSameWay) {
    automation->automation().handleLaunchArguments({"lumivane", "--connect", "--receiver", "127.0.0.1",
                                                    "--transport", "network", "--localip", "127.0.0.1"});
    ASSERT_TRUE(waitUntil([&] { return secured(); })) << log();
    EXPECT_EQ(automation->log->count("[automation] connecting to 127.0.0.1"), 1u);
}

TEST_F(AutomationRoad, TheLoopReconnectsWhenTheReceiverComesBack) {
    automation->automation().run(
        "connect",
        {{"receiver", "127.0.0.1"}, {"transport", "net"}, {"localip", "127.0.0.1"}, {"retry", "1"}});
    ASSERT_TRUE(waitUntil([&] { return secured(); })) << log();
    ASSERT_TRUE(waitUntil([&] { return automation->log->count("automatic connection active") == 1; }))
        << log();

    receiver->stop();
    receiver.reset();
    ASSERT_TRUE(waitUntil([&] {
        return automation->log->count("[automation] connection lost; retrying") == 1;
    })) << log();
    startReceiver();
    ASSERT_TRUE(waitUntil([&] { return secured(); })) << log();
    EXPECT_TRUE(waitUntil([&] { return automation->log->count("automatic connection active") == 2; }))
        << log();
    EXPECT_NE(automation->automation().continuousConnectTask(), nullptr);
}

TEST_F(AutomationRoad, TheLoopEndsWhenTheIMacTakesItsOwnDesktop) {
    receiver->stop();
    testreceiver::TestReceiverScript script;
    script.teardownReason = KGDisplaySenderSession::kReasonOwnDesktop;
    script.actionDelay = 500ms;
    startReceiver(script);
    KGDiscoveredReceiver r;
    r.serviceName = r.receiverName = "Test iMac";
    r.receiverID = "T";
    r.networkIP = "127.0.0.1";
    f.neighbours->announce({r});
    int changes = 0;
    automation->automation().observeAutomaticConnectionChanges([&] { ++changes; });

    automation->automation().run("connect",
                                 {{"transport", "network"}, {"localip", "127.0.0.1"}, {"retry", "1"}});
    EXPECT_EQ(changes, 1);
    ASSERT_TRUE(waitUntil([&] { return automation->automation().continuousConnectTask() == nullptr; }))
        << log();
    EXPECT_EQ(f.session(0).selectedReceiverID(), "receiver:T");
    EXPECT_EQ(automation->log->count("[automation] the iMac is using its own desktop; not retrying"), 1u);
    EXPECT_EQ(automation->log->count("connection lost"), 0u);
    EXPECT_EQ(changes, 2);
}

TEST_F(AutomationRoad, ABridgeLinkThatReturnsIsRedialedAtTheRememberedAddress) {
    if (!hasPrivateNetwork()) SKIP_MISSING_PART() << "needs the test's own network for a veth pair";
    ASSERT_TRUE(ip({"link", "add", "bridge0", "type", "veth", "peer", "name", "peer0"}));
    ASSERT_TRUE(ip({"addr", "add", "169.254.7.1/16", "dev", "bridge0"}));
    ASSERT_TRUE(ip({"link", "set", "peer0", "up"}));
    ASSERT_TRUE(ip({"link", "set", "bridge0", "up"}));
    receiver->stop();
    testreceiver::TestReceiverOptions options;
    // The receiver listens on the bridge's own address: the dial still leaves through bridge0.
    options.bindAddress = "169.254.7.1";
    options.port = KGDisplaySenderSession::kReceiverPort;
    options.decodeVideo = false;
    receiver = std::make_unique<testreceiver::TestReceiver>(options);
    ASSERT_TRUE(receiver->start());
    f.neighbours->interfaces = {{"bridge0", "169.254.7.1", KGTransportKind::thunderboltBridge}};
    KGDiscoveredReceiver r;
    r.serviceName = r.receiverName = "Bridge iMac";
    r.receiverID = "B";
    r.thunderboltIP = "169.254.7.1";
    f.neighbours->announce({r});

    automation->automation().run("connect", {{"retry", "1"}});
    ASSERT_TRUE(waitUntil([&] { return secured(); })) << log();
    EXPECT_EQ(KGBridgeRedial::rememberedAddress(*f.defaults, "receiver:B"), "169.254.7.1");

    // The cable goes, and discovery forgets the receiver with it.
    f.neighbours->announce({});
    ASSERT_TRUE(ip({"link", "set", "bridge0", "down"}));
    ASSERT_TRUE(waitUntil([&] {
        return automation->log->count("[automation] connection lost; retrying") == 1;
    })) << log();
    ASSERT_TRUE(waitUntil([&] { return automation->log->count("preferred monitor unavailable") >= 1; }))
        << log();

    ASSERT_TRUE(ip({"link", "set", "bridge0", "up"}));
    ASSERT_TRUE(waitUntil([&] {
        return automation->log->count("[automation] redial connected to 169.254.7.1") == 1;
    })) << log();
    EXPECT_GE(automation->log->count(
                  "[automation] redialing 169.254.7.1 over the Thunderbolt Bridge (link up: bridge0"),
              1u);
    // The receiver may still hold the connection the cable cut, so the handshake is not awaited.
    EXPECT_EQ(f.session(0).localInterfaceIP(), "169.254.7.1");
}

// The default transport, the Thunderbolt cable, before the cable is in: each attempt of the loop
// ends at once and the session says why; then the cable comes (the test's own interface) and the
// loop connects by itself, with nothing pressed.
TEST_F(AutomationRoad, TheLoopConnectsByItselfOnceTheCableIsIn) {
    if (!hasPrivateNetwork()) SKIP_MISSING_PART() << "needs the test's own network for a veth pair";
    receiver->stop();
    testreceiver::TestReceiverOptions options;
    options.bindAddress = "0.0.0.0"; // reached at the cable's address once there is one
    options.port = KGDisplaySenderSession::kReceiverPort;
    options.decodeVideo = false;
    receiver = std::make_unique<testreceiver::TestReceiver>(options);
    ASSERT_TRUE(receiver->start());
    f.neighbours->systemInterfaces = true;
    KGDiscoveredReceiver r;
    r.serviceName = r.receiverName = "Cable iMac";
    r.receiverID = "C";
    r.thunderboltIP = "169.254.7.1";
    f.neighbours->announce({r});

    automation->automation().run("connect", {{"retry", "1"}});
    const auto noCable = KGDisplaySenderStatusState::connectionFailed(
        "no local interface for the Thunderbolt cable on this computer");
    const std::string ended = "[automation] no local interface for transport thunderboltBridge";
    ASSERT_TRUE(waitUntil([&] { return automation->log->count(ended) >= 2; })) << log();
    EXPECT_EQ(f.session(0).statusState(), noCable);
    EXPECT_NE(automation->automation().continuousConnectTask(), nullptr);

    ASSERT_TRUE(ip({"link", "add", "bridge0", "type", "veth", "peer", "name", "peer0"}));
    ASSERT_TRUE(ip({"addr", "add", "169.254.7.1/16", "dev", "bridge0"}));
    ASSERT_TRUE(ip({"link", "set", "peer0", "up"}));
    ASSERT_TRUE(ip({"link", "set", "bridge0", "up"}));
    ASSERT_TRUE(waitUntil([&] { return secured(); })) << log();
    EXPECT_EQ(f.session(0).localInterfaceIP(), "169.254.7.1");
    EXPECT_EQ(f.session(0).receiverIP(), "169.254.7.1");
    EXPECT_TRUE(waitUntil([&] { return automation->log->count("automatic connection active") == 1; }))
        << log();
}
