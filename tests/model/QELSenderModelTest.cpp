#include "ModelTestKit.h"

#include "model/QELStateText.h"
#include "platform/SystemSettings.h"
#include "platform/sim/RecordedSystemSettings.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWindow>
#include <gtest/gtest.h>

namespace lumivane {
namespace {

using namespace std::chrono_literals;
using testkit::ModelFixture;
using S = KGDisplaySenderStatusState;

KGDiscoveredReceiver usbReceiver() {
    KGDiscoveredReceiver r;
    r.serviceName = "Lumivane Office";
    r.receiverName = "Lumivane Receiver Office";
    r.receiverID = "0F8FAD5B-D9CB-469F-A165-70867728950E";
    r.usbIP = "169.254.20.2";
    r.preferredIP = "169.254.20.2";
    r.panelSummary = "5120 × 2880";
    r.panelSize = KGPanelSize{5120, 2880};
    return r;
}

class SenderModel : public ::testing::Test {
protected:
    ModelFixture m;
};

TEST_F(SenderModel, ManyEngineChangesInOneTurnGiveOneRefresh) {
    // Each refresh passes the pairing follow-up: the test makes changes from there.
    std::function<void()> duringRefresh;
    m.hooks.followPairing = [&](const QELSecurityState&) {
        if (duringRefresh) duringRefresh();
    };
    auto& model = m.start();
    ModelFixture::turn();
    const int before = model.refreshCount();
    for (int i = 0; i < 10; ++i)
        m.session().setBrightness(0.05 * i);
    ModelFixture::turn();
    EXPECT_EQ(model.refreshCount(), before + 1);

    // A change made while a refresh runs asks for exactly one more.
    int changesDuringRefresh = 0;
    duringRefresh = [&] {
        if (changesDuringRefresh++ == 0) {
            m.session().setBrightness(0.9);
            m.session().setVolume(0.1);
        }
    };
    m.session().setBrightness(0.7);
    ModelFixture::turn();
    EXPECT_EQ(model.refreshCount(), before + 3);
    EXPECT_EQ(changesDuringRefresh, 2);
}

TEST_F(SenderModel, ServiceAndAutomationChangesAreFollowed) {
    auto& model = m.start();
    ModelFixture::turn();
    const int before = model.refreshCount();
    m.f.service().addSession(); // the new session is observed too
    ModelFixture::turn();
    EXPECT_EQ(model.refreshCount(), before + 1);
    m.f.session(1).setBrightness(0.3);
    ModelFixture::turn();
    EXPECT_EQ(model.refreshCount(), before + 2);
    m.f.service().automation().postAutomaticConnectionDidChange();
    ModelFixture::turn();
    EXPECT_EQ(model.refreshCount(), before + 3);
}

TEST_F(SenderModel, TheTransitionLineIsWrittenOnlyOnChange) {
    auto& model = m.start();
    ASSERT_EQ(m.linesWith("[qel] attempt "), 1u) << m.dump();
    EXPECT_EQ(model.lastTransition(), "[qel] attempt 0: engine=ready streaming=false firstFrame=false "
                                      "security=none retrying=false, phase=searching, menu=\"Looking for the "
                                      "receiver…\"");
    model.refresh();
    model.refresh();
    EXPECT_EQ(m.linesWith("[qel] attempt "), 1u);

    // `attempt` counts entries into connecting, not refreshes or new addresses.
    m.session().setStatus(S::connecting("169.254.20.2"));
    model.refresh();
    m.session().setStatus(S::connecting("fe80::1%bridge0"));
    model.refresh();
    model.refresh();
    EXPECT_EQ(model.attempt(), 1);
    m.session().setStatus(S::connectionFailed("refused"));
    model.refresh();
    m.session().setStatus(S::connecting("169.254.20.2"));
    model.refresh();
    EXPECT_EQ(model.attempt(), 2);
    EXPECT_EQ(m.linesWith("[qel] attempt "), 5u) << m.dump();
    EXPECT_EQ(model.lastTransition(),
              "[qel] attempt 2: engine=connecting(\"169.254.20.2\") streaming=false "
              "firstFrame=false security=none retrying=false, phase=connecting(reaching), "
              "menu=\"Connecting…\"");
}

TEST_F(SenderModel, TheEngineGivingUpPausesUntilAReplugOnce) {
    auto& model = m.start();
    m.f.neighbours->loopRunning = true;
    model.refresh();
    EXPECT_TRUE(model.wasRetrying());
    m.f.neighbours->loopRunning = false;
    model.refresh();
    model.refresh();
    EXPECT_TRUE(model.connectionFlow().pausedUntilReplug);
    EXPECT_EQ(m.linesWith("[qel] the engine stopped retrying; waiting for a replug"), 1u);
    // Cleared by a later flow, a second ending is logged again.
    testkit::Arrange::flow(model).pausedUntilReplug = false;
    m.f.neighbours->loopRunning = true;
    model.refresh();
    m.f.neighbours->loopRunning = false;
    model.refresh();
    EXPECT_EQ(m.linesWith("[qel] the engine stopped retrying; waiting for a replug"), 2u);
}

TEST_F(SenderModel, TheTargetFollowsTheSelectionAndTheReceiversList) {
    auto office = usbReceiver();
    office.usbIP.clear();
    auto den = office;
    den.serviceName = den.receiverName = "Den";
    den.receiverID.clear();
    m.f.neighbours->announce({office, den});
    auto& model = m.start();
    EXPECT_EQ(model.phase().kind(), QELPhase::Kind::choose);
    m.session().setSelectedReceiverID("Den"); // the bare service name of an earlier version
    ModelFixture::turn();
    ASSERT_EQ(model.phase().kind(), QELPhase::Kind::ready);
    EXPECT_EQ(model.phase().receiver()->id, "service:Den");
    EXPECT_EQ(model.phase().receiver()->name, "Den");
}

TEST_F(SenderModel, ACableThatIsNotThunderboltShowsAfterTwelveSeconds) {
    m.f.neighbours->announce({usbReceiver()});
    m.interfaces = {{"enx0c37", "169.254.20.1"}, {"wlan0", "192.168.1.4"}};
    auto& model = m.start();
    EXPECT_EQ(model.phase().kind(), QELPhase::Kind::ready);
    ASSERT_TRUE(model.usbOnlySince());

    m.f.clock.advance(11900ms);
    model.refresh();
    EXPECT_EQ(model.phase().kind(), QELPhase::Kind::ready);
    m.f.clock.advance(100ms);
    model.refresh();
    EXPECT_EQ(model.phase(),
              QELPhase::interrupted(model.phase().receiver(), QELReason::notThunderboltCable, false));
    ASSERT_TRUE(model.phase().receiver());
    EXPECT_EQ(model.phase().receiver()->name, "Office");

    // A Thunderbolt address in between starts the wait again.
    auto bridged = usbReceiver();
    bridged.thunderboltIP = "169.254.30.2";
    m.f.neighbours->announce({bridged});
    model.refresh();
    EXPECT_EQ(model.phase().kind(), QELPhase::Kind::ready);
    EXPECT_FALSE(model.usbOnlySince());
}

TEST_F(SenderModel, TheRecheckShowsTheCableWithoutAnyEngineChange) {
    m.f.neighbours->announce({usbReceiver()});
    m.interfaces = {{"enx0c37", "169.254.20.1"}};
    auto& model = m.start();
    ModelFixture::turn();
    m.f.clock.advance(12000ms);
    ModelFixture::turn();
    EXPECT_EQ(model.phase().kind(), QELPhase::Kind::ready); // the recheck waits 0.1 s more
    m.f.clock.advance(100ms);
    ModelFixture::turn();
    EXPECT_EQ(model.phase().kind(), QELPhase::Kind::interrupted);
    EXPECT_EQ(model.phase().reason(), QELReason::notThunderboltCable);
}

TEST_F(SenderModel, EachActivationSourceBumpsTheRevisionAndRereadsThePermission) {
    auto& model = m.start();
    auto& service = m.f.service();
    QWindow window;
    const std::vector<std::pair<const char*, std::function<void()>>> sources = {
        {"application state", [] { Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive); }},
        {"window activation",
         [&] {
             QEvent activate(QEvent::WindowActivate);
             QCoreApplication::sendEvent(&window, &activate);
         }},
        {"status menu", [&] { model.applicationDidBecomeActive(); }},
    };
    bool granted = true;
    for (const auto& [name, activate] : sources) {
        SCOPED_TRACE(name);
        granted = !granted;
        const int revision = service.privacyPermissionsRevision();
        m.permissions->setOverride(Permissions::Kind::screenRecording, granted);
        model.refresh(); // inside the 5 s cache: the old answer stands
        EXPECT_EQ(model.phase().kind() == QELPhase::Kind::needsPermission, granted);
        activate();
        EXPECT_EQ(service.privacyPermissionsRevision(), revision + 1);
        EXPECT_EQ(model.phase().kind() == QELPhase::Kind::needsPermission, !granted);
    }
    // Other application states are not activation.
    const int revision = service.privacyPermissionsRevision();
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(service.privacyPermissionsRevision(), revision);
}

TEST_F(SenderModel, ThePermissionIsCachedForFiveSecondsOfUptime) {
    auto& model = m.start();
    m.permissions->setOverride(Permissions::Kind::screenRecording, false);
    m.f.clock.advance(4900ms);
    EXPECT_TRUE(model.hasScreenRecording(false));
    m.f.clock.advance(100ms);
    EXPECT_FALSE(model.hasScreenRecording(false));
    m.permissions->setOverride(Permissions::Kind::screenRecording, true);
    EXPECT_TRUE(model.hasScreenRecording(true));
}

TEST_F(SenderModel, OpenDisplaySettingsAsksForTheDisplaysPane) {
    auto settings = std::make_shared<RecordedSystemSettings>();
    SystemSettings::setShared(settings);
    m.start().openDisplaySettings();
    SystemSettings::setShared(nullptr);
    EXPECT_EQ(settings->opened,
              std::vector<std::string>{"x-apple.systempreferences:com.apple.Displays-Settings.extension"});
}

TEST_F(SenderModel, WakeResumesAtOnceAndAgainFifteenSecondsLater) {
    std::vector<double> resumes;
    m.hooks.resumeIfDue = [&](const std::string& reason) {
        EXPECT_EQ(reason, "wake");
        resumes.push_back(m.f.clock.uptimeSeconds());
    };
    auto& model = m.start();
    const double start = m.f.clock.uptimeSeconds();
    m.power->deliver(PowerEvents::Event::willSleep);
    ModelFixture::turn();
    EXPECT_TRUE(model.wake().asleep);
    m.power->deliver(PowerEvents::Event::didWake);
    ModelFixture::turn();
    EXPECT_FALSE(model.wake().asleep);
    ASSERT_EQ(resumes.size(), 1u);
    m.f.clock.advance(14900ms);
    ModelFixture::turn();
    EXPECT_EQ(resumes.size(), 1u);
    m.f.clock.advance(100ms);
    ModelFixture::turn();
    ASSERT_EQ(resumes.size(), 2u);
    EXPECT_DOUBLE_EQ(resumes[1] - start, 15.0);
}

TEST_F(SenderModel, TheFirstConnectionFinishesSetupAndTurnsOnOpeningAtLogin) {
    std::vector<bool> launchAtLogin;
    m.hooks.setLaunchAtLogin = [&](bool on) { launchAtLogin.push_back(on); };
    auto& model = m.start();
    ASSERT_FALSE(model.setupFinished());
    m.session().setStatus(S::captureActive("5K", "hevc", KGDisplayCaptureSource::extendedDesktop));
    model.refresh();
    ASSERT_EQ(model.phase().kind(), QELPhase::Kind::connected);
    EXPECT_TRUE(model.firstConnection());
    EXPECT_TRUE(model.setupFinished());
    EXPECT_EQ(m.f.defaults->boolValue("qel.setupFinished"), true);
    EXPECT_EQ(launchAtLogin, std::vector<bool>{true});

    m.session().setStatus(S::connecting("x")); // connecting keeps it
    model.refresh();
    EXPECT_TRUE(model.firstConnection());
    m.session().setStatus(S(S::Case::stopped)); // back to idle clears it
    model.refresh();
    EXPECT_FALSE(model.firstConnection());
    m.session().setStatus(S::captureActive("5K", "hevc", KGDisplayCaptureSource::extendedDesktop));
    model.refresh(); // setup is finished: not a first connection any more
    EXPECT_FALSE(model.firstConnection());
    EXPECT_EQ(launchAtLogin.size(), 1u);
}

TEST_F(SenderModel, OpeningAtLoginIsLeftAloneWhenOnPendingOrImpossible) {
    for (int variant = 0; variant < 3; ++variant) {
        ModelFixture fixture;
        int turnedOn = 0;
        fixture.hooks.setLaunchAtLogin = [&](bool) { ++turnedOn; };
        fixture.hooks.readLaunchAtLogin = [variant] { return std::pair{variant == 0, variant == 1}; };
        fixture.hooks.launchAtLoginUnavailable = [variant] { return variant == 2; };
        auto& model = fixture.start();
        fixture.session().setStatus(S::captureActive("", "", KGDisplayCaptureSource::desktopMirror));
        model.refresh();
        EXPECT_TRUE(model.setupFinished()) << variant;
        EXPECT_EQ(turnedOn, 0) << variant;
    }
}

TEST_F(SenderModel, StaleFailureReadsAsConnectingForFiveSeconds) {
    auto office = usbReceiver();
    office.usbIP.clear();
    m.f.neighbours->announce({office});
    auto& model = m.start();
    m.session().setStatus(S::connectionFailed("refused"));
    testkit::Arrange::flow(model).staleFailure = textualForm(m.session().statusState());
    testkit::Arrange::flow(model).staleFailureUntil = m.f.clock.wall() + 5s;
    model.refresh();
    EXPECT_EQ(model.phase().kind(), QELPhase::Kind::connecting);
    m.f.clock.advance(5100ms);
    model.refresh();
    EXPECT_EQ(model.phase().kind(), QELPhase::Kind::interrupted);
    EXPECT_FALSE(model.connectionFlow().staleFailure);
}

TEST_F(SenderModel, StatusLineAndStringsFollowTheLanguage) {
    auto& model = m.start();
    m.f.service().setLanguage(KGDisplaySenderLanguage::english);
    EXPECT_FALSE(model.strings().zh);
    EXPECT_EQ(model.statusLine(), "Looking for the receiver…");
    m.f.service().setLanguage(KGDisplaySenderLanguage::chinese);
    EXPECT_TRUE(model.strings().zh);
    EXPECT_EQ(model.statusLine(), "正在找接收端…");
    model.setReconnectNotice(true);
    EXPECT_EQ(model.statusLine(), "正在重新连接以应用更改…");
}

TEST_F(SenderModel, ThePreviewModelHoldsTheGivenValuesAndNeverRefreshes) {
    QELSenderModel::Preview preview;
    const QELReceiver office{"receiver:A", "Office", "5120 × 2880", true, 5120, true};
    preview.phase = QELPhase::connected(office);
    preview.inputRole = QELInputRole::iMacControlsMac;
    preview.security = QELSecurityState::needsCode(40, true);
    preview.codeNote = QELCodeNote::wrong;
    preview.forgetFailure = "Office";
    preview.autoConnect = false;
    preview.paired = {{"00112233445566778899aabbccddeeff", "Office", {}}};
    QELSenderModel model(preview);
    model.refresh();
    EXPECT_EQ(model.refreshCount(), 0);
    EXPECT_EQ(model.phase(), preview.phase);
    EXPECT_EQ(model.inputRole(), QELInputRole::iMacControlsMac);
    EXPECT_EQ(model.previewSecurity(), preview.security);
    EXPECT_EQ(model.codeNote(), QELCodeNote::wrong);
    EXPECT_EQ(model.forgetFailure(), "Office");
    EXPECT_FALSE(model.autoConnect());
    EXPECT_EQ(model.pairedIMacs().size(), 1u);
    EXPECT_TRUE(model.setupFinished());
    EXPECT_TRUE(model.soundOnlyOnIMac());
    EXPECT_TRUE(model.launchAtLogin());
    EXPECT_EQ(model.displayMode(), QELDisplayMode::extended);
    EXPECT_EQ(model.sound(), QELSound::onlyIMac);
    EXPECT_EQ(model.statusLine(), "Office is a display");
    EXPECT_EQ(model.session(), nullptr);
    // Its choices stay in its own store.
    model.setAutoConnect(true);
    EXPECT_FALSE(UserDefaults::standard().contains("qel.autoConnect"));
}

TEST_F(SenderModel, TheConnectURLHandlerAsksTheModelWhileItLives) {
    std::vector<std::string> receivers;
    m.hooks.handleConnectURL = [&](const KGSenderAutomation::Params& params) {
        receivers.push_back(params.count("mode") ? params.at("mode") : "");
        return true;
    };
    m.start();
    ASSERT_TRUE(m.f.service().automation().connectURLHandler());
    EXPECT_TRUE(m.f.service().automation().connectURLHandler()({{"mode", "mirror"}}));
    EXPECT_EQ(receivers, std::vector<std::string>{"mirror"});
    auto handler = m.f.service().automation().connectURLHandler();
    m.model.reset();
    EXPECT_FALSE(handler({{"mode", "mirror"}}));
}

} // namespace
} // namespace lumivane
