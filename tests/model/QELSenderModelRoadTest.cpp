// The model over a service whose session dials the test receiver on loopback: the role applied to
// a real connection, a showing connection restarted for a connect URL, and the receiver taking its
// own desktop back and returning.
#include "ModelTestKit.h"

#include "TestReceiver.h"
#include "secure/qel_secure.h"
#include "testing/PrivateNetwork.h"

#include <gtest/gtest.h>

namespace lumivane {
namespace {

using namespace std::chrono_literals;
using testkit::ModelFixture;

class ModelRoad : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(qel_sec_global_init(), 0);
        m.f.defaults->setString("qv.kgdisplaysender.language", "english");
        m.f.neighbours->networkLink = true;
        m.f.neighbours->interfaces = {{"lo", "127.0.0.1", KGTransportKind::networkLink}};
        m.f.sessionEnvironment.powerEvents = std::make_shared<SimPowerEvents>();
        m.f.defaults->setBool("qel.networkLinkReset.1.1", true); // the loopback is the network link
    }
    void TearDown() override {
        if (receiver) receiver->stop();
    }

    void startReceiver(testreceiver::TestReceiverScript script = {}) {
        testreceiver::TestReceiverOptions options;
        options.port = testkit::hasPrivateNetwork() ? KGDisplaySenderSession::kReceiverPort : 0;
        options.decodeVideo = false;
        options.script = std::move(script);
        receiver = std::make_unique<testreceiver::TestReceiver>(options);
        std::string error;
        auto bound = receiver->start(&error);
        ASSERT_TRUE(bound) << error;
        m.f.sessionEnvironment.receiverPort = *bound;
    }

    // Points the first session at the receiver and dials it.
    void dial() {
        auto& session = m.session();
        session.setTransportKind(KGTransportKind::networkLink);
        session.setLocalInterfaceIP("127.0.0.1");
        session.setReceiverIP("127.0.0.1");
        session.setSelectedReceiverID("receiver:T");
        session.connect();
    }

    // Spins the main loop, typing the code the receiver shows, until `condition` holds.
    bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 30s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!condition()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            auto& session = m.session();
            if (session.qelSecurity().kind() == QELSecurityState::Kind::needsCode &&
                !receiver->offeredCode().empty())
                session.qelSubmitPairingCode(receiver->offeredCode());
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }

    ModelFixture m;
    std::unique_ptr<testreceiver::TestReceiver> receiver;
};

TEST_F(ModelRoad, TheRoleIsAppliedOncePerConnection) {
    startReceiver();
    m.f.defaults->setString("qel.inputRole", "iMacControlsMac");
    auto& model = m.start();
    dial();
    ASSERT_TRUE(waitUntil([&] { return m.session().isConnected(); })) << m.dump();
    ASSERT_TRUE(waitUntil([&] { return model.connectionFlow().inputRoleApplied; })) << m.dump();
    EXPECT_EQ(m.session().inputControlRole(), KGInputControlRole::receiverMaster);
    EXPECT_EQ(m.linesWith("[qel] keyboard and mouse: iMacControlsMac"), 1u);

    // Changed behind the model's back: a plain refresh leaves it, a forced apply restores it.
    m.f.service().setInputControlRole(KGInputControlRole::off, m.session());
    model.refresh();
    EXPECT_EQ(m.session().inputControlRole(), KGInputControlRole::off);
    model.applyInputRole(true);
    EXPECT_EQ(m.session().inputControlRole(), KGInputControlRole::receiverMaster);

    // Without the add-on the connected session's role goes off; the line names the chosen role.
    m.f.neighbours->inputDockstation = false;
    model.applyInputRole(true);
    EXPECT_EQ(m.session().inputControlRole(), KGInputControlRole::off);
    EXPECT_EQ(m.linesWith("[qel] keyboard and mouse: iMacControlsMac"), 3u) << m.dump();
}

TEST_F(ModelRoad, TheLoopEndingOnTheReceiversOwnDesktopDoesNotPause) {
    testreceiver::TestReceiverScript script;
    script.teardownReason = KGDisplaySenderSession::kReasonOwnDesktop;
    script.actionDelay = 300ms;
    startReceiver(script);
    auto& model = m.start();
    m.f.neighbours->loopRunning = true;
    dial();
    ASSERT_TRUE(waitUntil([&] { return m.session().qelReceiverUsesOwnDesktop(); })) << m.dump();
    model.refresh();
    EXPECT_EQ(model.phase().kind(), QELPhase::Kind::receiverUsesOwnDesktop);
    m.f.neighbours->loopRunning = false; // the automation stops retrying for it
    model.refresh();
    model.refresh();
    EXPECT_FALSE(model.connectionFlow().pausedUntilReplug);
    EXPECT_EQ(m.linesWith("waiting for a replug"), 0u) << m.dump();
}

TEST_F(ModelRoad, AConnectURLRestartsAShowingSessionOnlyForAChange) {
    startReceiver();
    auto& model = m.start();
    dial();
    ASSERT_TRUE(waitUntil([&] {
        return m.session().isConnected() &&
               m.session().qelSecurity().kind() == QELSecurityState::Kind::encrypted;
    })) << m.dump();
    const std::string picture(rawValue(model.picture()));

    EXPECT_TRUE(m.f.service().automation().connectURLHandler()({{"receiver", "auto"}}));
    EXPECT_EQ(m.linesWith("[qel] connect URL: already showing " + picture + ", extended"), 1u) << m.dump();
    EXPECT_TRUE(m.session().isConnected());
    EXPECT_TRUE(m.handedURLs.empty());

    EXPECT_TRUE(m.f.service().automation().connectURLHandler()({{"mode", "mirror"}}));
    EXPECT_EQ(m.linesWith("[qel] connect URL: picture " + picture + ", mirror; reconnecting"), 1u)
        << m.dump();
    EXPECT_FALSE(m.session().isConnected());
    EXPECT_TRUE(model.reconnectNotice());
    // No picture remembered and no receiver listed: the automation keeps the session's own.
    EXPECT_EQ(m.handedURLs, std::vector<std::string>{"lumivane://connect?receiver=auto&mode=mirror&retry=1"});
    ASSERT_TRUE(waitUntil([&] { return receiver->summary().teardownReceived.has_value(); }));
    EXPECT_EQ(receiver->summary().teardownReceived, std::optional<std::string>("sender_internal_stop"));
}

class ModelOwnDesktop : public ModelRoad {
protected:
    // The receiver takes its desktop back; the replug watch follows it with `listed`.
    QELSenderModel& startOwnDesktop() {
        testreceiver::TestReceiverScript script;
        script.teardownReason = KGDisplaySenderSession::kReasonOwnDesktop;
        script.actionDelay = 300ms;
        startReceiver(script);
        m.hooks.watchForReplug = [this] {
            auto& session = m.session();
            if (watching && session.qelReceiverUsesOwnDesktop()) m.model->followOwnDesktop(session, listed);
        };
        auto& model = m.start();
        dial();
        EXPECT_TRUE(waitUntil([&] { return m.session().qelReceiverUsesOwnDesktop(); })) << m.dump();
        return model;
    }
    size_t resumed() const {
        return m.linesWith("[qel] resuming automatic connection after the iMac is back from its own desktop");
    }
    bool watching = true;
    bool listed = false;
};

TEST_F(ModelOwnDesktop, ListedThreeSecondsIntoTheSpellIsRecheckedAfterTheRest) {
    watching = false; // first seen listed 3 s into the spell, never unlisted
    listed = true;
    auto& model = startOwnDesktop();
    const double since = m.session().qelOwnDesktopSince().value_or(0);
    model.refresh();
    EXPECT_EQ(model.phase().kind(), QELPhase::Kind::receiverUsesOwnDesktop);
    m.f.clock.advance(3s);
    watching = true;
    model.refresh(); // the recheck is due (5.0 - 3.0) + 0.1 s from now
    m.f.clock.advance(1999ms);
    ModelFixture::turn();
    EXPECT_EQ(resumed(), 0u) << m.dump();
    EXPECT_TRUE(m.session().qelReceiverUsesOwnDesktop());
    // The recheck alone brings the refresh that ends the wait (the engine's own timers may
    // bring one a little earlier, past the 5 s mark).
    m.f.clock.advance(101ms);
    ModelFixture::turn();
    EXPECT_EQ(resumed(), 1u) << m.dump();
    EXPECT_FALSE(m.session().qelReceiverUsesOwnDesktop());
    EXPECT_GE(m.f.clock.uptimeSeconds() - since, 5.0);
    EXPECT_EQ(m.handedURLs.size(), 1u);
}

TEST_F(ModelOwnDesktop, UnlistedAndListedAgainInOneSpellEndsAtOnce) {
    auto& model = startOwnDesktop();
    model.refresh(); // not listed: remembered for this spell
    listed = true;
    model.refresh();
    EXPECT_EQ(resumed(), 1u) << m.dump();
    EXPECT_FALSE(m.session().qelReceiverUsesOwnDesktop());
}

} // namespace
} // namespace lumivane
