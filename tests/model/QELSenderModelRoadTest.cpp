// The model over a service whose session dials the test receiver on loopback: the role applied to
// a real connection, and the receiver taking its own desktop back.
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
    ASSERT_TRUE(waitUntil([&] { return model.inputRoleApplied; })) << m.dump();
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
    EXPECT_FALSE(model.pausedUntilReplug);
    EXPECT_EQ(m.linesWith("waiting for a replug"), 0u) << m.dump();
}

} // namespace
} // namespace lumivane
