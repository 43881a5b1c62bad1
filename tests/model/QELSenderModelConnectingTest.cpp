// Connecting and resuming without a connection: the URL handed to the automation, the
// conditions of an automatic resumption, the stale failure, the reconnect notice, a person's
// disconnect, the screen-recording request and connect URLs from outside.
#include "ModelReceivers.h"
#include "ModelTestKit.h"

#include "model/KGConsoleModel.h"
#include "model/QELConnectURLRules.h"
#include "model/QELStateText.h"
#include "model/QELTexts.h"
#include "platform/SystemSettings.h"
#include "platform/sim/RecordedSystemSettings.h"
#include "platform/sim/SettableDesktopAccess.h"
#include "service/AutomationTestKit.h"
#include "service/KGSenderAutomation.h"
#include "testing/GuiTestKit.h"
#include "ui/main/QELMainView.h"
#include "ui/menu/QELStatusMenu.h"
#include "ui/menu/QELStatusMenuActions.h"
#include "ui/menu/QELStatusMenuShape.h"

#include <QLabel>
#include <QMenu>

#include <gtest/gtest.h>

namespace lumivane {
namespace {

using namespace std::chrono_literals;
using testkit::listedReceiver;
using testkit::ModelFixture;
using S = KGDisplaySenderStatusState;

// GNOME's compositor judged silent, as the console's Permissions window reads it.
class SilentCompositor {
public:
    SilentCompositor() {
        using R = DesktopAccessReport;
        access_->report = {R::Display::screenCastSilent, R::Input::remoteDesktopSilent, R::Sound::reachable,
                           "wayland-0"};
        previous_ = DesktopAccess::setShared(access_);
    }
    ~SilentCompositor() { DesktopAccess::setShared(previous_); }
    SilentCompositor(const SilentCompositor&) = delete;
    SilentCompositor& operator=(const SilentCompositor&) = delete;

    // Whether the main page on GNOME's Wayland says the program goes on once the compositor answers
    // (else that it starts nothing); fails where the Permissions window's Screen and Keyboard and
    // mouse rows do not say the same.
    static bool saysItGoesOn(QELSenderModel& model, KGConsoleModel& console) {
        QELDesktopPlaces gnome;
        gnome.gnomeWayland = gnome.gnome = true;
        QELMainView page(model, QELStrings(false).in(gnome), QELMainActions::forModel(model));
        const QString said = testkit::visibleTexts(*page.phaseView()).join("|");
        const bool goesOn = said.contains("goes on once it answers");
        EXPECT_NE(goesOn, said.contains("starts nothing")) << said.toStdString();
        const auto& rows = console.access().rows;
        EXPECT_STREQ(rows[0].fixKey, goesOn
                                         ? "sender.permissions.display.screen_cast_silent_fix"
                                         : "sender.permissions.display.screen_cast_silent_nothing_waits_fix");
        EXPECT_STREQ(rows[1].fixKey,
                     goesOn ? "sender.permissions.input.remote_desktop_silent_fix"
                            : "sender.permissions.input.remote_desktop_silent_nothing_waits_fix");
        return goesOn;
    }

private:
    std::shared_ptr<SettableDesktopAccess> access_ = std::make_shared<SettableDesktopAccess>();
    std::shared_ptr<DesktopAccess> previous_;
};

class ModelConnecting : public ::testing::Test {
protected:
    QELSenderModel& startWith(std::vector<KGDiscoveredReceiver> listed) {
        m.f.neighbours->receivers = std::move(listed);
        return m.start();
    }
    QELReceiver receiver(const std::string& key) {
        for (const auto& r : m.model->iMacsInSight())
            if (r.id == key) return r;
        ADD_FAILURE() << "no receiver " << key;
        return {};
    }
    ModelFixture m;
};

TEST_F(ModelConnecting, TheConnectURLCarriesModeRetryAndPicture) {
    struct Case {
        const char* name;
        bool autoConnect;
        QELDisplayMode mode;
        std::optional<std::string> remembered;
        int panelWidth;
        std::string url;
    };
    const std::vector<Case> cases = {
        {"the example", true, QELDisplayMode::extended, "native5k60Experimental", 5120,
         "lumivane://connect?receiver=auto&mode=extended&retry=1&preset=native5k60Experimental"},
        {"mirror without retry", false, QELDisplayMode::mirror, "smooth1440p60", 5120,
         "lumivane://connect?receiver=auto&mode=mirror&retry=0&preset=smooth1440p60"},
        // Nothing remembered: the default picture of a 4480-wide HEVC panel.
        {"default picture", true, QELDisplayMode::extended, std::nullopt, 4480,
         "lumivane://connect?receiver=auto&mode=extended&retry=1&preset=native45k60"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModelFixture fixture;
        fixture.f.defaults->setBool("qel.autoConnect", c.autoConnect);
        fixture.f.defaults->setString("qel.displayMode", std::string(rawValue(c.mode)));
        if (c.remembered)
            fixture.f.defaults->setStringDictionary("qel.pictures", {{"receiver:A", *c.remembered}});
        fixture.f.neighbours->receivers = {listedReceiver("A", c.panelWidth)};
        auto& model = fixture.start();
        model.connect(model.iMacsInSight().at(0));
        EXPECT_EQ(fixture.handedURLs, std::vector<std::string>{c.url});
    }
}

TEST_F(ModelConnecting, WithoutAnyPictureTheURLHasNoPreset) {
    auto& model = m.start(); // nothing discovered: no current receiver, so no default picture
    m.session().setSelectedReceiverID("receiver:GONE");
    model.startConnecting();
    EXPECT_EQ(m.handedURLs,
              std::vector<std::string>{"lumivane://connect?receiver=auto&mode=extended&retry=1"});

    // A connect URL's picture serves one start only.
    testkit::Arrange::pictures(model).urlPicture = KGDisplayCapturePreset::native5k;
    model.startConnecting();
    model.startConnecting();
    ASSERT_EQ(m.handedURLs.size(), 3u);
    EXPECT_EQ(m.handedURLs[1], "lumivane://connect?receiver=auto&mode=extended&retry=1&preset=native5k");
    EXPECT_EQ(m.handedURLs[2], m.handedURLs[0]);
}

TEST_F(ModelConnecting, ConnectingChoosesTheListedReceiverOnly) {
    auto& model = startWith({listedReceiver("A", 5120), listedReceiver("B", 5120)});
    testkit::Arrange::flow(model).disconnectedThisRun = true;
    model.connect(QELReceiver{"receiver:NOPE", "x", "", false, {}, false});
    EXPECT_TRUE(m.handedURLs.empty());
    EXPECT_TRUE(model.connectionFlow().disconnectedThisRun);

    m.f.defaults->setStringDictionary(KGDisplaySenderService::kDisplayProfilesKey,
                                      {{"id:receiver:B", "lowLatency"}, {"169.254.7.2", "work5K"}});
    model.connect(receiver("receiver:B"));
    EXPECT_EQ(m.session().selectedReceiverID(), "receiver:B");
    EXPECT_FALSE(model.connectionFlow().disconnectedThisRun);
    // The console's profile for this receiver goes; the one keyed by address stays.
    EXPECT_EQ(m.f.defaults->stringDictionary(KGDisplaySenderService::kDisplayProfilesKey),
              (UserDefaults::StringDictionary{{"169.254.7.2", "work5K"}}));
    EXPECT_EQ(m.linesWith("[qel] dropped the console's display profile for receiver:B"), 1u);
    EXPECT_EQ(m.handedURLs.size(), 1u);

    m.session().setMatchRenderToStream(true);
    model.startConnecting();
    EXPECT_FALSE(m.session().matchRenderToStream());
    EXPECT_EQ(m.linesWith("[qel] render matching was on; turned off so the iMac keeps its 5K desktop"), 1u);
}

TEST_F(ModelConnecting, ResumingNeedsEveryConditionInTurn) {
    struct Case {
        const char* name;
        std::function<void(ModelFixture&)> spoil;
    };
    const std::vector<Case> cases = {
        {"all hold", [](ModelFixture&) {}},
        {"automatic connection off", [](ModelFixture& f) { f.model->setAutoConnect(false); }},
        {"paused until a replug",
         [](ModelFixture& f) { testkit::Arrange::flow(*f.model).pausedUntilReplug = true; }},
        {"a loop runs", [](ModelFixture& f) { f.f.neighbours->loopRunning = true; }},
        {"no screen recording",
         [](ModelFixture& f) { f.permissions->setOverride(Permissions::Kind::screenRecording, false); }},
        {"no receiver chosen", [](ModelFixture& f) { f.session().setSelectedReceiverID(""); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModelFixture fixture;
        auto& model = fixture.start();
        fixture.session().setSelectedReceiverID("receiver:A");
        c.spoil(fixture);
        model.resumeIfDue("launch");
        const bool resumes = std::string(c.name) == "all hold";
        EXPECT_EQ(fixture.handedURLs.size(), resumes ? 1u : 0u);
        EXPECT_EQ(fixture.linesWith("[qel] resuming automatic connection after launch"), resumes ? 1u : 0u);
    }
}

TEST_F(ModelConnecting, TheLaunchResumesOncePerRun) {
    auto& model = m.start();
    m.session().setSelectedReceiverID("receiver:A");
    model.resumeAfterLaunch();
    m.session().setSelectedReceiverID("receiver:B");
    model.resumeAfterLaunch();
    EXPECT_EQ(m.linesWith("[qel] resuming automatic connection after launch"), 1u);
    EXPECT_TRUE(model.connectionFlow().didStartOnLaunch);
}

TEST_F(ModelConnecting, APersonsDisconnectPausesUntilANewStart) {
    auto& model = startWith({listedReceiver("A", 5120)});
    model.connect(receiver("receiver:A"));
    testkit::Arrange::flow(model).heldFailure = QELReason::captureFailed;
    model.disconnect(true);
    EXPECT_TRUE(model.connectionFlow().disconnectedThisRun);
    EXPECT_TRUE(model.connectionFlow().pausedUntilReplug);
    EXPECT_FALSE(model.connectionFlow().heldFailure);
    EXPECT_EQ(m.f.neighbours->suspended.size(), 1u) << "the person's stop suspends automatic reconnection";
    model.resumeIfDue("wake");
    EXPECT_EQ(m.handedURLs.size(), 1u);
    EXPECT_EQ(m.linesWith("[qel] resuming"), 0u);

    // An automatic stop pauses without counting as the person's.
    model.connect(receiver("receiver:A"));
    EXPECT_FALSE(model.connectionFlow().pausedUntilReplug);
    model.disconnect(false);
    EXPECT_FALSE(model.connectionFlow().disconnectedThisRun);
    EXPECT_TRUE(model.connectionFlow().pausedUntilReplug);
}

TEST_F(ModelConnecting, ADisconnectDuringAPairingQuestionCancelsIt) {
    auto& model = startWith({listedReceiver("A", 5120)});
    m.session().setQelSecurity(QELSecurityState::needsCode(60, false));
    model.disconnect(true);
    EXPECT_EQ(m.session().qelSecurity().kind(), QELSecurityState::Kind::none);
    EXPECT_EQ(m.f.neighbours->suspended.size(), 1u) << "cancelling stops the session; no second stop";
}

// A start whose capture GNOME's compositor left unanswered goes on once the screen is readable
// again: the person's last start, by any road, once, for the receiver it was made for, unless
// something since speaks against it. With automatic connection on, its own resumption is that one
// start.
TEST_F(ModelConnecting, ACaptureTheCompositorLeftUnansweredGoesOnOnceTheScreenIsReadable) {
    using K = Permissions::Kind;
    using Step = std::function<void(ModelFixture&, KGConsoleModel&)>;
    const auto choose = [](const char* key) {
        return [key](ModelFixture& f, KGConsoleModel& console) {
            console.setSelectedReceiver(f.session().id(), key);
        };
    };
    const Step silence = [](ModelFixture& f, KGConsoleModel&) {
        f.session().setCaptureFailure(S::captureError("x"),
                                      "the compositor does not answer CreateSession: x");
    };
    const std::vector<std::pair<const char*, Step>> roads = {
        {"the main window",
         [](ModelFixture& f, KGConsoleModel&) {
             for (const auto& r : f.model->iMacsInSight())
                 if (r.id == "receiver:A") f.model->connect(r);
         }},
        {"the console's Connect",
         [choose](ModelFixture& f, KGConsoleModel& console) {
             choose("receiver:A")(f, console);
             console.connectOrStop(f.session().id());
         }},
        {"a link",
         [choose](ModelFixture& f, KGConsoleModel& console) {
             choose("receiver:A")(f, console);
             EXPECT_TRUE(f.model->handleConnectURL({{"receiver", "auto"}}));
         }},
    };
    struct Case {
        const char* name;
        Step since;
        size_t starts; // URLs handed on once the screen is readable
        size_t goesOn; // of them, made because the compositor had not answered
    };
    const std::vector<Case> cases = {
        {"nothing since", [](ModelFixture&, KGConsoleModel&) {}, 1, 1},
        {"the person disconnected", [](ModelFixture& f, KGConsoleModel&) { f.model->disconnect(true); }, 0,
         0},
        {"the intent's Disconnect",
         [](ModelFixture& f, KGConsoleModel&) { f.model->disconnectForShortcut(); }, 0, 0},
        {"the console's Stop All", [](ModelFixture&, KGConsoleModel& console) { console.stopAll(); }, 0, 0},
        {"another receiver chosen", choose("receiver:B"), 0, 0},
        {"showing", [](ModelFixture& f, KGConsoleModel&) { f.session().setStreaming(true); }, 0, 0},
        {"a loop runs", [](ModelFixture& f, KGConsoleModel&) { f.f.neighbours->loopRunning = true; }, 0, 0},
        {"another failure since",
         [](ModelFixture& f, KGConsoleModel&) {
             f.session().setCaptureFailure(S::captureError("x"), "PipeWire failed: x");
         },
         0, 0},
        {"automatic connection on", [](ModelFixture& f, KGConsoleModel&) { f.model->setAutoConnect(true); },
         1, 0},
        // The record is the last start's: one whose picture showed has ended, and a start for B
        // (left unanswered too) does not carry A on once A is chosen again.
        {"its picture showed, then B's start, then A chosen again",
         [&](ModelFixture& f, KGConsoleModel& console) {
             f.session().setStatus(
                 S::captureActive("1080p", "H.264", KGDisplayCaptureSource::extendedDesktop));
             f.session().setStatus(S(S::Case::receiverTerminatedSession));
             choose("receiver:B")(f, console);
             console.connectOrStop(f.session().id());
             silence(f, console);
             choose("receiver:A")(f, console);
         },
         0, 0},
        // The compositor fell silent under a picture that showed: no start to carry on.
        {"its picture showed, then the compositor fell silent mid-stream",
         [&](ModelFixture& f, KGConsoleModel& console) {
             f.session().setStatus(
                 S::captureActive("1080p", "H.264", KGDisplayCaptureSource::extendedDesktop));
             silence(f, console);
         },
         0, 0},
        {"its picture showed, then B's start",
         [&](ModelFixture& f, KGConsoleModel& console) {
             f.session().setStatus(
                 S::captureActive("1080p", "H.264", KGDisplayCaptureSource::extendedDesktop));
             choose("receiver:B")(f, console);
             console.connectOrStop(f.session().id());
             silence(f, console);
         },
         1, 1},
    };
    for (const auto& [road, start] : roads) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(road) + ", " + c.name);
            ModelFixture fixture;
            fixture.f.defaults->setBool("qel.autoConnect", false);
            fixture.f.neighbours->receivers = {listedReceiver("A", 5120), listedReceiver("B", 5120)};
            auto& model = fixture.start();
            KGConsoleModel console(fixture.f.service());
            start(fixture, console);
            ASSERT_EQ(fixture.session().startedFor(), "receiver:A");
            silence(fixture, console);
            fixture.permissions->setOverride(K::screenRecording, false);
            ASSERT_FALSE(model.hasScreenRecording(true));
            model.refresh();
            EXPECT_TRUE(model.dialsOnceReadable());
            c.since(fixture, console);
            const size_t handed = fixture.handedURLs.size();

            fixture.permissions->setOverride(K::screenRecording, std::nullopt);
            fixture.permissions->setNotKnownYet(K::screenRecording, false); // its observers hear it
            EXPECT_EQ(fixture.handedURLs.size() - handed, c.starts);
            EXPECT_EQ(
                fixture.linesWith("connecting once more, as the last capture failed only because GNOME's "
                                  "compositor did not answer"),
                c.goesOn);
            if (c.goesOn) {
                EXPECT_EQ(fixture.session().selectedReceiverID(), fixture.session().startedFor());
            }
        }
    }
}

// While GNOME's compositor is silent the phase asks for the screen; a start the program holds then
// is still offered Cancel in the menus, and none is offered once it has ended.
TEST_F(ModelConnecting, TheMenusOfferCancelForAStartHeldThroughTheCompositorsSilence) {
    using K = Permissions::Kind;
    auto& model = startWith({listedReceiver("A", 5120)});
    model.connect(receiver("receiver:A"));
    m.session().setCaptureFailure(S::captureError("x"), "the compositor does not answer CreateSession: x");
    m.permissions->setOverride(K::screenRecording, false);
    ASSERT_FALSE(model.hasScreenRecording(true));
    model.refresh();
    ASSERT_EQ(model.phase().kind(), QELPhase::Kind::needsPermission);
    EXPECT_TRUE(QELStatusMenuShape::of(model, std::nullopt).canDisconnect);

    model.disconnectForShortcut();
    model.refresh();
    EXPECT_FALSE(model.dialsOnceReadable());
    EXPECT_FALSE(QELStatusMenuShape::of(model, std::nullopt).canDisconnect);
    EXPECT_EQ(m.f.neighbours->suspended.size(), 1u) << "the intent's Disconnect is the person's stop";
}

// While GNOME's compositor is silent, what would dial once it answers (a start it left unanswered,
// a link's attempt still waiting for its receiver, automatic connection's own resumption) is
// offered Cancel in the menus and Stop All in the console; a person's stop by any road ends it until
// a replug or a new start: nothing dials at the answer, and neither the page nor the Permissions
// window says any longer that the program goes on.
TEST_F(ModelConnecting, APersonsStopDuringTheSilenceEndsWhatWouldDialAtTheAnswer) {
    using K = Permissions::Kind;
    using Step = std::function<void(ModelFixture&, KGConsoleModel&)>;
    const std::vector<std::pair<const char*, Step>> waiting = {
        {"a start the compositor left unanswered",
         [](ModelFixture& f, KGConsoleModel&) {
             for (const auto& r : f.model->iMacsInSight())
                 if (r.id == "receiver:A") f.model->connect(r);
             f.session().setCaptureFailure(S::captureError("x"),
                                           "the compositor does not answer CreateSession: x");
         }},
        // Nothing else would dial: no receiver chosen, no session dialling, no loop.
        {"a link's attempt waiting for its receiver",
         [](ModelFixture& f, KGConsoleModel&) {
             f.f.service().automation().run("connect", {{"receiver", "auto"}});
             ASSERT_TRUE(f.f.service().automation().attemptOnItsWay());
             ASSERT_EQ(f.session().connection(), nullptr);
         }},
        {"automatic connection, at launch",
         [](ModelFixture& f, KGConsoleModel&) {
             f.model->setAutoConnect(true);
             f.session().setSelectedReceiverID("receiver:A");
         }},
    };
    const std::vector<std::pair<const char*, Step>> stops = {
        {"the intent's Disconnect",
         [](ModelFixture& f, KGConsoleModel&) { f.model->disconnectForShortcut(); }},
        {"the menu's Cancel",
         [](ModelFixture& f, KGConsoleModel&) {
             ASSERT_EQ(QELStatusMenuShape::of(*f.model, std::nullopt).disconnectEndsPicture, false);
             QELStatusMenuActions::forModel(*f.model).disconnect();
         }},
        {"--disconnect",
         [](ModelFixture& f, KGConsoleModel&) { f.f.service().automation().run("disconnect", {}); }},
        {"the console's Stop All",
         [](ModelFixture&, KGConsoleModel& console) {
             ASSERT_TRUE(console.overview().stopAllOffered());
             console.stopAll();
         }},
    };
    for (const auto& [what, start] : waiting) {
        for (const auto& [stop, byPerson] : stops) {
            SCOPED_TRACE(std::string(what) + ", " + stop);
            SilentCompositor compositor;
            ModelFixture fixture;
            fixture.f.defaults->setBool("qel.autoConnect", false);
            fixture.f.neighbours->receivers = {listedReceiver("A", 5120)};
            // The link's attempt waits on the automation's clock, which stands still here.
            testkit::AutomationFixture automation(fixture.f);
            UnifiedLog::setShared(fixture.log);
            auto& model = fixture.start();
            KGConsoleModel console(fixture.f.service());
            ASSERT_NO_FATAL_FAILURE(start(fixture, console));
            fixture.permissions->setOverride(K::screenRecording, false);
            fixture.permissions->setUnanswered(K::screenRecording, true);
            ASSERT_FALSE(model.hasScreenRecording(true));
            model.refresh();
            ASSERT_EQ(model.phase(), QELPhase::needsPermission(QELFailureCause::compositorSilent))
                << model.phase().logName();
            EXPECT_TRUE(model.goesOnOnceReadable());
            EXPECT_TRUE(SilentCompositor::saysItGoesOn(model, console));
            EXPECT_TRUE(QELStatusMenuShape::of(model, std::nullopt).canDisconnect);

            byPerson(fixture, console);
            model.refresh();
            EXPECT_TRUE(model.connectionFlow().pausedUntilReplug);
            EXPECT_FALSE(model.dialsOnceReadable());
            EXPECT_FALSE(model.goesOnOnceReadable());
            EXPECT_FALSE(SilentCompositor::saysItGoesOn(model, console));
            EXPECT_FALSE(QELStatusMenuShape::of(model, std::nullopt).canDisconnect);
            EXPECT_FALSE(console.overview().stopAllOffered());
            const size_t handed = fixture.handedURLs.size();

            fixture.permissions->setOverride(K::screenRecording, std::nullopt);
            fixture.permissions->setNotKnownYet(K::screenRecording, false); // its observers hear it
            model.resumeIfDue("wake");
            EXPECT_EQ(fixture.handedURLs.size(), handed);
            EXPECT_EQ(fixture.linesWith("[qel] resuming"), 0u);
            EXPECT_EQ(fixture.linesWith("connecting once more"), 0u);
        }
    }
}

// A session that still shows when GNOME's compositor falls silent comes back by itself once it
// answers: the page and the Permissions window say the program goes on, and the menus end the
// session with Disconnect and its key, not Cancel. Once it has ended, nothing goes on.
TEST_F(ModelConnecting, ASessionShowingThroughTheSilenceGoesOnAndTheMenusDisconnectIt) {
    using K = Permissions::Kind;
    SilentCompositor compositor;
    auto& model = startWith({listedReceiver("A", 5120)});
    KGConsoleModel console(m.f.service());
    m.session().setStreaming(true);
    m.permissions->setOverride(K::screenRecording, false);
    m.permissions->setUnanswered(K::screenRecording, true);
    ASSERT_FALSE(model.hasScreenRecording(true));
    model.refresh();
    ASSERT_EQ(model.phase(), QELPhase::needsPermission(QELFailureCause::compositorSilent))
        << model.phase().logName();
    EXPECT_TRUE(model.goesOnOnceReadable());
    EXPECT_TRUE(SilentCompositor::saysItGoesOn(model, console));

    QELStatusMenu::Options options;
    options.menuOverDBus = false;
    options.trayOnScreen = [] { return true; };
    QELStatusMenu status(model, QELStatusMenuActions::forModel(model), options);
    QMenu& tray = *status.menu();
    Q_EMIT tray.aboutToShow();
    QAction* disconnect = nullptr;
    for (QAction* item : tray.actions()) {
        EXPECT_NE(item->objectName(), "cancel");
        if (item->objectName() == "disconnect") disconnect = item;
    }
    ASSERT_NE(disconnect, nullptr) << "no Disconnect in the menu";
    EXPECT_EQ(disconnect->text().toStdString(),
              QELTexts::englishOrChinese(model.strings().zh).utf8("menu.disconnect"));
    EXPECT_EQ(disconnect->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_D));

    disconnect->trigger();
    Q_EMIT tray.aboutToHide();
    ModelFixture::turn();
    model.refresh();
    EXPECT_FALSE(model.sessionShows());
    EXPECT_FALSE(model.goesOnOnceReadable());
    EXPECT_FALSE(SilentCompositor::saysItGoesOn(model, console));
}

TEST_F(ModelConnecting, AStartAfterAFailureKeepsItFiveSeconds) {
    auto& model = m.start();
    m.session().setSelectedReceiverID("receiver:A");
    m.session().setStatus(S(S::Case::stopped));
    model.startConnecting();
    EXPECT_FALSE(model.connectionFlow().staleFailure);

    m.session().setStatus(S(S::Case::noFirstFrame));
    const auto now = m.f.clock.wall();
    model.startConnecting();
    ASSERT_TRUE(model.connectionFlow().staleFailure);
    EXPECT_EQ(*model.connectionFlow().staleFailure, textualForm(S(S::Case::noFirstFrame)));
    EXPECT_EQ(model.connectionFlow().staleFailureUntil, now + 5s);
    // Meanwhile the phase shows a new attempt rather than the old failure.
    EXPECT_EQ(model.phase().kind(), QELPhase::Kind::connecting);
}

TEST_F(ModelConnecting, TheNoticeStaysSixSecondsAfterTheLatestRestart) {
    auto& model = m.start();
    model.showReconnectNotice();
    EXPECT_TRUE(model.reconnectNotice());
    m.f.clock.advance(4s);
    model.showReconnectNotice();
    m.f.clock.advance(5900ms);
    EXPECT_TRUE(model.reconnectNotice());
    m.f.clock.advance(100ms);
    EXPECT_FALSE(model.reconnectNotice());
}

TEST_F(ModelConnecting, WithoutAShowingSessionAChangeRestartsOnlyARunningLoop) {
    auto& model = m.start();
    m.session().setSelectedReceiverID("receiver:A");
    int changes = 0;
    model.reconnectIfShowing("large cursor on", [&] { ++changes; });
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(m.handedURLs.empty());
    m.f.neighbours->loopRunning = true;
    model.reconnectIfShowing("large cursor off", [&] { ++changes; });
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(m.handedURLs.size(), 1u);
    EXPECT_EQ(m.linesWith("; reconnecting"), 0u);
    EXPECT_FALSE(model.reconnectNotice());
}

// No backend here puts a question to the person: every press also opens the privacy page (the
// Permissions window), the first one too.
TEST_F(ModelConnecting, ScreenRecordingIsAskedOnceAndEveryPressOpensItsSettings) {
    auto settings = std::make_shared<RecordedSystemSettings>();
    SystemSettings::setShared(settings);
    auto& model = m.start();
    const int revision = m.f.service().privacyPermissionsRevision();
    model.requestScreenRecording();
    EXPECT_EQ(m.f.defaults->boolValue("qel.askedForScreenRecording"), true);
    EXPECT_EQ(m.f.service().privacyPermissionsRevision(), revision + 1);
    EXPECT_EQ(settings->opened.size(), 1u);
    model.requestScreenRecording();
    SystemSettings::setShared(nullptr);
    EXPECT_EQ(m.f.service().privacyPermissionsRevision(), revision + 1);
    ASSERT_EQ(settings->opened.size(), 2u);
    EXPECT_NE(settings->opened[1].find("Privacy_ScreenCapture"), std::string::npos);
}

TEST(ConnectURLRules, PlainAutomaticURLs) {
    using Params = std::map<std::string, std::string>;
    EXPECT_TRUE(QELConnectURLRules::isPlainAutomatic(Params{}));
    EXPECT_TRUE(QELConnectURLRules::isPlainAutomatic(Params{{"receiver", "AUTO"}, {"mode", "mirror"}}));
    EXPECT_TRUE(QELConnectURLRules::isPlainAutomatic(Params{{"receiver", ""}, {"preset", "5k60"}}));
    EXPECT_FALSE(QELConnectURLRules::isPlainAutomatic(Params{{"receiver", "receiver:A"}}));
    for (const char* name :
         {"transport", "path", "connection-path", "connection", "session", "localip", "local-ip"})
        EXPECT_FALSE(QELConnectURLRules::isPlainAutomatic(Params{{name, ""}})) << name;
}

TEST_F(ModelConnecting, AConnectURLFromOutsideIsTakenOnlyWhenPlain) {
    auto& model = startWith({listedReceiver("A", 4480)});
    m.session().setSelectedReceiverID("receiver:A");
    // Named receivers and local addresses stay with the automation, untouched.
    EXPECT_FALSE(
        m.f.service().automation().connectURLHandler()({{"receiver", "receiver:A"}, {"mode", "mirror"}}));
    EXPECT_FALSE(m.f.service().automation().connectURLHandler()({{"localip", "10.0.0.1"}}));
    EXPECT_EQ(model.displayMode(), QELDisplayMode::extended);
    EXPECT_TRUE(m.handedURLs.empty());

    // A picture the 4480 panel is not offered is dropped; the mode still applies.
    EXPECT_TRUE(m.f.service().automation().connectURLHandler()({{"preset", "native5k"}, {"mode", "mirror"}}));
    EXPECT_EQ(m.linesWith("[qel] connect URL: picture native5k is not offered for this iMac; ignored"), 1u);
    EXPECT_EQ(model.displayMode(), QELDisplayMode::mirror);
    EXPECT_EQ(m.f.defaults->string("qel.displayMode"), "mirror");
    EXPECT_EQ(m.linesWith("display mode changed"), 0u) << "the URL's own start, not a second restart";
    EXPECT_EQ(m.linesWith("[qel] connect URL: connecting with picture native45k60, mirror"), 1u) << m.dump();
    ASSERT_EQ(m.handedURLs.size(), 1u);
    EXPECT_EQ(m.handedURLs[0], "lumivane://connect?receiver=auto&mode=mirror&retry=1&preset=native45k60");

    // 1440p at 30 Hz counts as its 60 Hz picture, which every panel is offered; it serves the
    // next start without being remembered.
    EXPECT_TRUE(m.f.service().automation().connectURLHandler()({{"preset", "standard1440p"}}));
    EXPECT_EQ(m.handedURLs.back(),
              "lumivane://connect?receiver=auto&mode=mirror&retry=1&preset=smooth1440p60");
    EXPECT_FALSE(m.f.defaults->stringDictionary("qel.pictures"));
}

TEST_F(ModelConnecting, AConnectURLWithoutAReceiverKeyGoesToTheAutomation) {
    m.start();
    EXPECT_FALSE(m.f.service().automation().connectURLHandler()({{"preset", "native5k"}}));
    EXPECT_TRUE(m.handedURLs.empty());
}

// Without an interface for the transport chosen, the attempt ends at once and the window's hint
// names that transport: the cable first, then the network once Settings › Connect over chose it
// and Try Again ended the same way (the same phase, so only the transport tells them apart).
TEST_F(ModelConnecting, AMissingInterfaceIsNamedForTheTransportChosen) {
    m.recordURLs = false; // the real automation makes the attempt
    m.f.neighbours->networkLink = true;
    auto listed = listedReceiver("A", 5120);
    listed.networkIP = "10.0.0.7";
    m.f.neighbours->receivers = {listed};
    testkit::AutomationFixture automation(m.f);
    UnifiedLog::setShared(m.log);
    auto& model = m.start();
    QELMainView window(model, QELStrings(false), QELMainActions::forModel(model));
    const auto shows = [&](bool network) {
        const auto hint = QString::fromStdString(QELStrings(false).interruptedHint(
            QELReason::couldNotConnect, false, network, QELFailureCause::noLocalInterface));
        for (const QLabel* label : window.findChildren<QLabel*>())
            if (label->text() == hint) return true;
        return false;
    };
    const auto endsFor = [&](const std::string& transport) {
        const auto ended = [&] {
            return m.linesWith("[automation] no local interface for transport " + transport) > 0 &&
                   model.phase().cause() == QELFailureCause::noLocalInterface;
        };
        for (int step = 0; step < 100 && !ended(); ++step)
            automation.advance(0.1);
        return ended();
    };

    model.connect(receiver("receiver:A"));
    ASSERT_TRUE(endsFor("thunderboltBridge")) << model.phase().logName() << "\n" << m.dump();
    EXPECT_TRUE(shows(false));

    model.setConnection(QELConnection::network);
    model.connect(receiver("receiver:A")); // Try Again
    ASSERT_TRUE(endsFor("networkLink")) << model.phase().logName() << "\n" << m.dump();
    automation.advance(0.1);
    EXPECT_TRUE(shows(true));
    EXPECT_FALSE(shows(false));
}

// A receiver gone while connecting over the network: there is no cable to check, so the window
// names the network, in either language.
TEST_F(ModelConnecting, AReceiverGoneOverTheNetworkNamesTheNetworkNotACable) {
    m.f.neighbours->receivers = {listedReceiver("A", 5120)};
    auto& model = m.start();
    for (const bool network : {false, true}) {
        m.session().setTransportKind(network ? KGTransportKind::networkLink
                                             : KGTransportKind::thunderboltBridge);
        m.session().setStatus(KGDisplaySenderStatusState::connectionClosed("x"));
        testkit::ModelFixture::turn();
        ASSERT_EQ(model.phase().reason(), QELReason::cableOrReceiverGone) << model.phase().logName();
        for (const bool zh : {false, true}) {
            if (zh) m.f.service().setLanguage(KGDisplaySenderLanguage::chinese);
            QELMainView window(model, QELStrings(zh), QELMainActions::forModel(model));
            QStringList labels;
            for (const QLabel* label : window.findChildren<QLabel*>())
                labels << label->text();
            const QString hint = QString::fromStdString(QELStrings(zh).interruptedHint(
                QELReason::cableOrReceiverGone, model.phase().retrying(), network));
            EXPECT_TRUE(labels.contains(hint)) << labels.join("|").toStdString();
            EXPECT_EQ(labels.join("|").contains(zh ? "检查一下线" : "Check the cable"), !network);
            if (network)
                testkit::saveShot(testkit::render(window, 2.0),
                                  QString("%1-main-receiver-gone-network.png").arg(zh ? "zh" : "en"));
            m.f.service().setLanguage(KGDisplaySenderLanguage::english);
        }
    }
}

} // namespace
} // namespace lumivane
