// The desktop action's command against the test receiver on loopback: `gdbus call … UseAsDisplay`
// makes the model connect to the receiver in sight, and `ReadStatus` answers the status line.
#include "intents/QELIntentAdaptor.h"
#include "intents/QELIntentBridge.h"
#include "model/ModelTestKit.h"

#include "SessionBus.h"
#include "TestReceiver.h"
#include "secure/qel_secure.h"
#include "testing/PrivateNetwork.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace lumivane {
namespace {

using namespace std::chrono_literals;
using testkit::ModelFixture;

class IntentRoad : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(qel_sec_global_init(), 0);
        std::string reason;
        ASSERT_TRUE(bus.start(reason)) << reason;
        ASSERT_TRUE(QELIntentAdaptor::registerOnSessionBus(&owner, reason)) << reason;
        m.f.defaults->setString("qv.kgdisplaysender.language", "english");
        m.f.neighbours->networkLink = true;
        m.f.neighbours->interfaces = {{"lo", "127.0.0.1", KGTransportKind::networkLink}};
        m.f.sessionEnvironment.powerEvents = std::make_shared<SimPowerEvents>();
        m.f.defaults->setBool("qel.networkLinkReset.1.1", true); // the loopback is the network link

        testreceiver::TestReceiverOptions options;
        options.port = testkit::hasPrivateNetwork() ? KGDisplaySenderSession::kReceiverPort : 0;
        options.decodeVideo = false;
        receiver = std::make_unique<testreceiver::TestReceiver>(options);
        auto bound = receiver->start(&reason);
        ASSERT_TRUE(bound) << reason;
        m.f.sessionEnvironment.receiverPort = *bound;

        KGDiscoveredReceiver listed;
        listed.serviceName = "Lumivane T";
        listed.receiverName = "Lumivane Receiver T";
        listed.receiverID = "T";
        listed.preferredIP = "127.0.0.1";
        listed.networkIP = "127.0.0.1";
        listed.panelSummary = "5120 × 2880";
        listed.panelSize = KGPanelSize{5120, 2880};
        m.f.neighbours->receivers = {listed};
    }
    void TearDown() override {
        QELIntentBridge::model = nullptr;
        if (receiver) receiver->stop();
    }

    // Spins the main loop, typing the code the receiver shows; `tick` moves the fake clock by a
    // poll each turn, so the intent's waits look at the phase.
    bool waitUntil(const std::function<bool()>& condition, bool tick = false) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!condition()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            auto& session = m.session();
            if (session.qelSecurity().kind() == QELSecurityState::Kind::needsCode &&
                !receiver->offeredCode().empty())
                session.qelSubmitPairingCode(receiver->offeredCode());
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (tick) m.f.clock.advance(100ms);
        }
        return true;
    }

    QProcess& gdbus(const QString& method, const QStringList& arguments = {}) {
        auto* process = new QProcess(&owner);
        process->start("gdbus", QStringList{"call", "--session", "--dest", QELIntentAdaptor::kService,
                                            "--object-path", QELIntentAdaptor::kPath, "--method",
                                            QString(QELIntentAdaptor::kInterface) + "." + method} +
                                    arguments);
        return *process;
    }

    intentstest::SessionBus bus;
    QObject owner;
    ModelFixture m;
    std::unique_ptr<testreceiver::TestReceiver> receiver;
};

TEST_F(IntentRoad, TheDesktopActionConnectsAndReadStatusAnswers) {
    // The automation's part: dial the receiver the model chose.
    m.recordURLs = true;
    auto& model = m.start();
    m.session().setTransportKind(KGTransportKind::networkLink);
    m.f.clock.advance(7s);
    QELIntentBridge::model = &model;

    auto& use = gdbus("UseAsDisplay", {""});
    ASSERT_TRUE(waitUntil([&] { return !m.handedURLs.empty(); })) << m.dump();
    EXPECT_EQ(m.session().selectedReceiverID(), "receiver:T");
    EXPECT_EQ(m.session().receiverIP(), "127.0.0.1");
    m.session().connect();
    ASSERT_TRUE(waitUntil([&] {
        return m.session().isConnected() &&
               m.session().qelSecurity().kind() == QELSecurityState::Kind::encrypted;
    })) << m.dump();
    // The answer comes once the waits see the phase past connecting, at the latest after 12 s.
    ASSERT_TRUE(waitUntil([&] { return use.state() == QProcess::NotRunning; }, true)) << m.dump();
    EXPECT_EQ(use.exitCode(), 0) << use.readAllStandardError().toStdString();
    EXPECT_TRUE(receiver->summary().connections >= 1);

    model.refresh();
    auto& status = gdbus("ReadStatus");
    ASSERT_TRUE(waitUntil([&] { return status.state() == QProcess::NotRunning; }));
    EXPECT_EQ(status.exitCode(), 0) << status.readAllStandardError().toStdString();
    const std::string out = status.readAllStandardOutput().toStdString();
    EXPECT_NE(out.find(model.statusLine()), std::string::npos) << out;
}

} // namespace
} // namespace lumivane
