// The console over real sessions against the test receiver on loopback: a connected card, Stop
// All, and two sessions of which one streams through the real encoder from an Xvfb display;
// with the pictures of the console and the permission assistant in English and Chinese.
#include "ConsoleTestKit.h"

#include "TestReceiver.h"
#include "console/KGDisplaySenderContentView.h"
#include "console/KGDisplaySenderPermissionAssistant.h"
#include "console/KGDisplaySenderSessionCard.h"
#include "platform/linux/XvfbDisplaySystem.h"
#include "platform/sim/GrantedPermissions.h"
#include "platform/sim/SimPowerAssertions.h"
#include "platform/sim/SimPowerEvents.h"
#include "secure/qel_secure.h"
#include "session/KGSessionMedia.h"
#include "testing/EventLoop.h"
#include "testing/PrivateNetwork.h"

#include <QPushButton>
#include <QTest>

using namespace lumivane;
using namespace lumivane::testkit;
using namespace std::chrono_literals;

namespace {

class ConsoleRoad : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(qel_sec_global_init(), 0);
        testreceiver::TestReceiverOptions options;
        options.port = hasPrivateNetwork() ? KGDisplaySenderSession::kReceiverPort : 0;
        options.decodeVideo = false;
        options.profile.panelWidth = options.profile.captureWidth = options.profile.modeWidth = 1280;
        options.profile.panelHeight = options.profile.captureHeight = options.profile.modeHeight = 720;
        options.profile.hiDPI = false;
        options.profile.supportsHEVCDecode = false; // H.264: the lighter encoder
        receiver = std::make_unique<testreceiver::TestReceiver>(options);
        std::string error;
        const auto bound = receiver->start(&error);
        ASSERT_TRUE(bound) << error;
        w.f.sessionEnvironment.receiverPort = *bound;
        w.f.sessionEnvironment.powerEvents = std::make_shared<SimPowerEvents>();
        w.f.neighbours->interfaces = {{"lo", "127.0.0.1", KGTransportKind::networkLink}};
        w.f.neighbours->networkLink = true;
    }
    void TearDown() override {
        view.reset();
        for (const auto& session : w.service().sessions())
            session->stop(false);
        spinUntil([&] { return !w.service().anyConnected(); }, 10s);
        if (receiver) receiver->stop();
    }

    // Streams picture and sound from a private Xvfb display, as the program does.
    void streamForReal() {
        w.f.installSessionMedia = [this](KGDisplaySenderSession& session) {
            KGSessionDisplayCapture::Options capture;
            capture.displays = std::make_shared<XvfbDisplaySystem>(std::string());
            capture.power = power;
            capture.permissions = std::make_shared<GrantedPermissions>();
            KGSessionMedia::install(session, capture);
        };
    }
    void openConsole() {
        view = std::make_unique<KGDisplaySenderContentView>(w.model(), [] {});
        view->resize(860, 860);
        turn();
    }
    // Aims a session at the receiver, connects through its card's button and pairs.
    bool connectThroughCard(size_t index) {
        auto& session = *w.service().sessions().at(index);
        session.setTransportKind(KGTransportKind::networkLink);
        session.setLocalInterfaceIP("127.0.0.1");
        session.setReceiverIP("127.0.0.1");
        turn();
        auto* connect = child<QPushButton>(*view->cards().at(index), "connectButton");
        if (!connect || !connect->isEnabled()) return false;
        QTest::mouseClick(connect, Qt::LeftButton);
        using Kind = QELSecurityState::Kind;
        spinUntil([&] {
            if (session.qelSecurity().kind() == Kind::needsCode && !receiver->offeredCode().empty())
                session.qelSubmitPairingCode(receiver->offeredCode());
            return (session.isConnected() && session.qelSecurity().kind() == Kind::encrypted) ||
                   session.statusState().kind() == KGDisplaySenderStatusState::Case::connectionFailed;
        });
        turn();
        return session.isConnected() && session.qelSecurity().kind() == Kind::encrypted;
    }
    QWidget& card(size_t index) { return *view->cards().at(index); }

    ConsoleWorld w;
    std::shared_ptr<SimPowerAssertions> power = std::make_shared<SimPowerAssertions>();
    std::unique_ptr<testreceiver::TestReceiver> receiver;
    std::unique_ptr<KGDisplaySenderContentView> view;
};

} // namespace

TEST_F(ConsoleRoad, AConnectedCardOffersStopShowsTheLevelsAndStopAllEndsIt) {
    w.service().addSession();
    openConsole();
    ASSERT_TRUE(connectThroughCard(0)) << w.service().sessions()[0]->statusText();
    auto& connected = card(0);
    EXPECT_EQ(textOf(connected, "connectButton"), "Stop");
    EXPECT_TRUE(child(connected, "connectButton")->isEnabled());
    EXPECT_FALSE(child(connected, "removeButton")->isEnabled()) << "connected sessions stay";
    EXPECT_TRUE(child(card(1), "removeButton")->isEnabled()) << "the idle one can go";
    auto* chip = child<QELConsoleStatusChip>(connected, "sessionChip");
    EXPECT_EQ(chip->text(), "Connected");
    EXPECT_FALSE(chip->healthy());
    EXPECT_EQ(textOf(connected, "telemetryTileSubtitle"), "No active stream");
    EXPECT_TRUE(child(connected, "levels")->isVisibleTo(&connected));
    EXPECT_TRUE(textOf(connected, "brightnessLevelValue").endsWith("%"));
    EXPECT_TRUE(child<QPushButton>(*view, "stopAllButton")->isEnabled());

    for (const char* language : {"en", "zh"}) {
        w.service().setLanguage(std::string(language) == "zh" ? KGDisplaySenderLanguage::chinese
                                                              : KGDisplaySenderLanguage::english);
        turn();
        const QStringList texts = visibleTexts(*view);
        for (const QString& text : texts)
            EXPECT_FALSE(text.contains("[[")) << text.toStdString();
        saveShot(renderConsole(*view, 860), QString("console/%1-console-connected.png").arg(language));
    }
    // Without a tray the levels are in the main window's ≡ menu.
    w.model().setMenuInTray(false);
    for (const char* language : {"zh", "en"}) {
        w.service().setLanguage(std::string(language) == "zh" ? KGDisplaySenderLanguage::chinese
                                                              : KGDisplaySenderLanguage::english);
        turn();
        saveShot(renderConsole(*view, 860),
                 QString("console/%1-console-connected-no-tray.png").arg(language));
    }
    EXPECT_EQ(textOf(connected, "levelsHint"),
              "Adjust them in the ≡ menu at the top of Lumivane’s main window.");
    w.model().setMenuInTray(true);
    turn();
    EXPECT_EQ(textOf(connected, "levelsHint"), "Adjust them in the tray menu.");

    QTest::mouseClick(child<QPushButton>(*view, "stopAllButton"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !w.service().anyConnected(); }, 10s));
    turn();
    EXPECT_EQ(textOf(card(0), "connectButton"), "Connect");
    EXPECT_FALSE(child(card(0), "levels")->isVisibleTo(&card(0)));
    EXPECT_FALSE(child(*view, "stopAllButton")->isEnabled());
}

TEST_F(ConsoleRoad, TwoSessionsOneStreamingThroughTheRealEncoder) {
    streamForReal();
    w.service().addSession();
    openConsole();
    ASSERT_TRUE(connectThroughCard(0)) << w.service().sessions()[0]->statusText();
    auto& session = *w.service().sessions()[0];
    ASSERT_TRUE(spinUntil([&] { return session.isStreaming() && receiver->summary().frames > 0; }, 60s))
        << session.statusText() << "\n"
        << receiver->summary().toJsonLine();
    spinUntil([&] { return session.liveMetrics().senderFPS() > 0; }, 5s);
    turn();

    auto& streaming = card(0);
    auto* chip = child<QELConsoleStatusChip>(streaming, "sessionChip");
    EXPECT_EQ(chip->text(), "Live");
    EXPECT_TRUE(chip->healthy());
    EXPECT_TRUE(child<QELConsoleStatusChip>(*view, "summaryChip")->healthy());
    EXPECT_EQ(textOf(streaming, "telemetryTileSubtitle"), "Frames currently sending");
    EXPECT_FALSE(textOf(streaming, "detailStreamValue").isEmpty());
    EXPECT_EQ(child<QELConsoleStatusChip>(card(1), "sessionChip")->text(), "Idle");

    for (const char* language : {"en", "zh"}) {
        const bool zh = std::string(language) == "zh";
        w.service().setLanguage(zh ? KGDisplaySenderLanguage::chinese : KGDisplaySenderLanguage::english);
        turn();
        const QStringList texts = visibleTexts(*view);
        EXPECT_TRUE(texts.contains(zh ? "会话 1" : "Session 1")) << texts.join(" | ").toStdString();
        EXPECT_TRUE(texts.contains(zh ? "会话 2" : "Session 2"));
        EXPECT_TRUE(texts.contains(QString(zh ? "版本" : "Version") + " 1.0.1 (20261106121145)"));
        for (const QString& text : texts)
            EXPECT_FALSE(text.contains("[[")) << text.toStdString();
        saveShot(renderConsole(*view, 860), QString("console/%1-console-two-sessions.png").arg(language));
    }
}

// libx265 keeps a few frame-filter buffers past encoder close (the encoder probe opens it); that
// is its leak, not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libx265.so\n";
}
