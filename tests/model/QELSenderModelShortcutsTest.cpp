// The model's entry points for shortcuts: the waits on the fake clock, the connect plans carried
// out, the picture offers, the permission table and where the sound plays.
#include "ModelReceivers.h"
#include "ModelTestKit.h"
#include "ShortcutTasks.h"
#include "platform/SessionBackend.h"

#include <gtest/gtest.h>

namespace lumivane {
namespace {

using namespace std::chrono_literals;
using testkit::launch;
using testkit::listedReceiver;
using testkit::ModelFixture;
using S = KGDisplaySenderStatusState;
using P = KGDisplayCapturePreset;
using Kind = QELPhase::Kind;

class ModelShortcuts : public ::testing::Test {
protected:
    QELSenderModel& startWith(std::vector<KGDiscoveredReceiver> listed, bool chinese = false) {
        m.f.neighbours->receivers = std::move(listed);
        m.f.service().setLanguage(chinese ? KGDisplaySenderLanguage::chinese
                                          : KGDisplaySenderLanguage::english);
        return m.start();
    }
    // Discovery has had its launch grace: nothing waits for it any more.
    void pastLaunch() { m.f.clock.advance(7s); }
    void show(const std::string& key, const S& status) {
        m.session().setSelectedReceiverID(key);
        m.session().setStatus(status);
        m.model->refresh();
    }
    ModelFixture m;
};

const S kShowing = S::captureActive("5K", "hevc", KGDisplayCaptureSource::extendedDesktop);

TEST_F(ModelShortcuts, DiscoveryGetsSixSecondsFromTheModelsCreation) {
    auto& model = startWith({});
    m.f.clock.advance(1s);
    auto listedEarly = launch(model.waitForIMacsAfterLaunch());
    m.f.clock.advance(1s);
    EXPECT_FALSE(*listedEarly);
    m.f.neighbours->announce({listedReceiver("A", 5120)});
    ModelFixture::turn();
    m.f.clock.advance(100ms);
    EXPECT_TRUE(*listedEarly); // at the next poll after the first receiver is listed

    ModelFixture other;
    other.f.neighbours->receivers = {};
    auto& empty = other.start();
    auto nothingListed = launch(empty.waitForIMacsAfterLaunch());
    other.f.clock.advance(5900ms);
    EXPECT_FALSE(*nothingListed);
    other.f.clock.advance(100ms);
    EXPECT_TRUE(*nothingListed);
    // Long after launch: no wait at all.
    EXPECT_TRUE(*launch(empty.waitForIMacsAfterLaunch()));
}

TEST_F(ModelShortcuts, ConnectingToTheReceiverAlreadyShownChangesNothing) {
    auto& model = startWith({listedReceiver("A", 5120), listedReceiver("B", 5120)});
    pastLaunch();
    show("receiver:A", kShowing);
    ASSERT_EQ(model.phase().kind(), Kind::connected);
    auto outcome = launch(model.connectForShortcut("receiver:A"));
    ASSERT_TRUE(outcome->has_value());
    EXPECT_FALSE(outcome->value().has_value());
    EXPECT_TRUE(m.handedURLs.empty());
    EXPECT_EQ(m.session().statusState(), kShowing);
}

TEST_F(ModelShortcuts, AnotherReceiverReplacesTheOneConnecting) {
    auto& model = startWith({listedReceiver("A", 5120), listedReceiver("B", 5120)});
    pastLaunch();
    show("receiver:A", S::connecting("169.254.7.2"));
    ASSERT_EQ(model.phase().kind(), Kind::connecting);
    auto outcome = launch(model.connectForShortcut("receiver:B"));
    EXPECT_EQ(m.session().selectedReceiverID(), "receiver:B");
    EXPECT_EQ(m.handedURLs.size(), 1u);
    EXPECT_EQ(m.session().statusState(), S(S::Case::stopped)); // A's attempt was stopped first
    m.f.clock.advance(13s);
    ASSERT_TRUE(outcome->has_value());
    EXPECT_FALSE(outcome->value().has_value());
}

TEST_F(ModelShortcuts, TheAnswerWaitsForTheConnectionAtMostTenSeconds) {
    auto& model = startWith({listedReceiver("A", 5120)});
    pastLaunch();
    auto outcome = launch(model.connectForShortcut(std::nullopt));
    ASSERT_EQ(m.handedURLs.size(), 1u);
    // The automation dials: the phase goes to connecting and stays there.
    m.session().setStatus(S::connecting("169.254.7.2"));
    model.refresh();
    ASSERT_EQ(model.phase().kind(), Kind::connecting);
    m.f.clock.advance(9900ms);
    EXPECT_FALSE(outcome->has_value());
    m.f.clock.advance(200ms);
    ASSERT_TRUE(outcome->has_value());
    EXPECT_FALSE(outcome->value().has_value()); // still connecting is no failure

    // A connection reached answers at the next poll.
    auto second = launch(model.connectForShortcut(std::nullopt));
    EXPECT_FALSE(second->has_value());
    m.session().setStatus(kShowing);
    model.refresh();
    m.f.clock.advance(100ms);
    EXPECT_TRUE(second->has_value());
}

TEST_F(ModelShortcuts, RefusalsCarryTheirSentenceInTheModelsLanguage) {
    struct Case {
        const char* name;
        bool chinese;
        std::vector<KGDiscoveredReceiver> listed;
        std::optional<std::string> asked;
        std::string sentence;
    };
    const Case cases[] = {
        {"two in sight",
         false,
         {listedReceiver("A", 5120), listedReceiver("B", 5120)},
         std::nullopt,
         "More than one receiver is in sight. Choose one in this action."},
        {"two in sight, Chinese",
         true,
         {listedReceiver("A", 5120), listedReceiver("B", 5120)},
         std::nullopt,
         "找到了不止一台接收端。请在这个动作里选一台。"},
        {"none in sight", false, {}, std::nullopt, QELStrings(false).shortcutNoIMac()},
        {"asked one not in sight",
         true,
         {listedReceiver("A", 5120)},
         "receiver:Z",
         QELStrings(true).shortcutNoIMac()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModelFixture fixture;
        fixture.f.neighbours->receivers = c.listed;
        fixture.f.service().setLanguage(c.chinese ? KGDisplaySenderLanguage::chinese
                                                  : KGDisplaySenderLanguage::english);
        auto& model = fixture.start();
        fixture.f.clock.advance(7s);
        auto outcome = launch(model.connectForShortcut(c.asked));
        ASSERT_TRUE(outcome->has_value());
        ASSERT_TRUE(outcome->value().has_value());
        EXPECT_EQ(outcome->value()->sentence, c.sentence);
        EXPECT_TRUE(fixture.handedURLs.empty());
    }
}

TEST_F(ModelShortcuts, DisconnectActsOnlyWhereTheMenuOffersIt) {
    struct Case {
        S status;
        bool retrying;
        bool acts;
    };
    const Case cases[] = {
        {kShowing, false, true},
        {S::connecting("x"), false, true},
        {S(S::Case::stopped), false, false},
        {S::connectionFailed("refused"), true, true},
        {S::connectionFailed("refused"), false, false},
    };
    for (const auto& c : cases) {
        ModelFixture fixture;
        fixture.f.neighbours->receivers = {listedReceiver("A", 5120)};
        fixture.f.neighbours->loopRunning = c.retrying;
        auto& model = fixture.start();
        fixture.session().setSelectedReceiverID("receiver:A");
        fixture.session().setStatus(c.status);
        model.refresh();
        SCOPED_TRACE(model.phase().logName());
        model.disconnectForShortcut();
        EXPECT_EQ(model.connectionFlow().disconnectedThisRun, c.acts);
    }
}

TEST_F(ModelShortcuts, PicturesOfferedByTheReceiversWidth) {
    auto& model = startWith({listedReceiver("A", 4480)});
    pastLaunch();
    m.session().setSelectedReceiverID("receiver:A");
    model.refresh();
    auto refused = launch(model.setPictureForShortcut(P::native5k60Experimental));
    ASSERT_TRUE(refused->has_value() && refused->value().has_value());
    EXPECT_EQ(refused->value()->sentence,
              "5K · 60 Hz is wider than the receiver’s panel (4480 pixels across).");
    EXPECT_FALSE(m.f.defaults->stringDictionary("qel.pictures").has_value());

    auto taken = launch(model.setPictureForShortcut(P::retina4k60));
    ASSERT_TRUE(taken->has_value());
    EXPECT_FALSE(taken->value().has_value());
    EXPECT_EQ(model.picture(), P::retina4k60);
}

TEST_F(ModelShortcuts, OnlyPicturesThePanelAndDecoderCanShowAreTaken) {
    struct Case {
        int width;
        bool hevc;
        P asked;
        std::optional<QELPictureRules::Refusal> refusal;
    };
    using R = QELPictureRules::Refusal;
    const Case cases[] = {
        {1920, true, P::native5k, R::panelTooSmall},
        {1920, true, P::smooth1440p60, R::panelTooSmall},
        {1920, true, P::smooth1080p60, std::nullopt},
        {2560, true, P::smooth1440p60, std::nullopt},
        {5120, false, P::native5k60Experimental, R::needsHEVC},
        {5120, false, P::crisp2160p60, std::nullopt},
        {3840, true, P::smooth1080p60, R::notInMenu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " " + std::string(rawValue(c.asked)));
        ModelFixture fixture;
        fixture.f.neighbours->receivers = {listedReceiver("A", c.width, c.hevc)};
        auto& model = fixture.start();
        fixture.f.clock.advance(std::chrono::seconds(30));
        fixture.session().setSelectedReceiverID("receiver:A");
        model.refresh();
        const auto choices = model.pictureChoices();
        EXPECT_EQ(std::find(choices.begin(), choices.end(), c.asked) != choices.end(), !c.refusal)
            << "the Picture menu offers what SetPicture takes";
        auto answer = launch(model.setPictureForShortcut(c.asked));
        ASSERT_TRUE(answer->has_value());
        if (c.refusal) {
            ASSERT_TRUE(answer->value().has_value());
            EXPECT_EQ(answer->value()->sentence,
                      model.strings().pictureRefused(c.asked, *c.refusal, c.width));
            EXPECT_NE(model.picture(), c.asked);
        } else {
            EXPECT_FALSE(answer->value().has_value());
            EXPECT_EQ(model.picture(), c.asked);
        }
    }
}

TEST_F(ModelShortcuts, PicturesWithoutAWidthOrWithoutAReceiver) {
    auto& model = startWith({});
    pastLaunch();
    m.session().setSelectedReceiverID("");
    model.refresh();
    auto noReceiver = launch(model.setPictureForShortcut(P::retina4k60));
    ASSERT_TRUE(noReceiver->has_value() && noReceiver->value().has_value());
    EXPECT_EQ(noReceiver->value()->sentence, QELStrings(false).shortcutNoIMac());

    // A receiver key but no width anywhere: every picture may be asked for.
    m.session().setSelectedReceiverID("receiver:GONE");
    model.refresh();
    ASSERT_FALSE(model.pictureState().lastPanelWidth.has_value());
    auto any = launch(model.setPictureForShortcut(P::standard1440p));
    ASSERT_TRUE(any->has_value());
    EXPECT_FALSE(any->value().has_value());
}

TEST_F(ModelShortcuts, KeyboardAndMouseNeedTheirPermissions) {
    using K = Permissions::Kind;
    // This computer's permission in its desktop's words; the receiver's by its name there. The
    // two sentences join with ". " in either language, Chinese too.
    const auto joined = [](const std::string& missing, const std::string& hint) {
        return missing + ". " + hint;
    };
    const auto im = [&](const QELStrings& s, bool here) {
        const std::string n = s.zh ? "输入监控" : "Input Monitoring";
        return here ? joined(s.thisComputerPermissionMissing(K::inputMonitoring),
                             s.thisComputerPermissionHint(K::inputMonitoring))
                    : joined(s.permissionMissing(n), s.iMacPermissionHint(n));
    };
    const auto ax = [&](const QELStrings& s, bool here) {
        const std::string n = s.zh ? "辅助功能" : "Accessibility";
        return here ? joined(s.thisComputerPermissionMissing(K::accessibility),
                             s.thisComputerPermissionHint(K::accessibility))
                    : joined(s.permissionMissing(n), s.iMacPermissionHint(n));
    };
    struct Case {
        const char* name;
        QELInputRole role;
        bool hereIM, hereAX;
        std::optional<bool> thereAX, thereIM;
        bool chinese;
        std::optional<std::string> sentence;
    };
    const QELStrings en(false), zh(true);
    const Case cases[] = {
        {"off with nothing", QELInputRole::off, false, false, false, false, false, std::nullopt},
        {"control there, not reported", QELInputRole::macControlsIMac, true, false, std::nullopt,
         std::nullopt, false, std::nullopt},
        {"control there, no input monitoring here", QELInputRole::macControlsIMac, false, true, true, true,
         false, im(en, true)},
        {"control there, receiver lacks accessibility", QELInputRole::macControlsIMac, true, true, false,
         true, true, ax(zh, false)},
        {"controlled, no accessibility here beats the receiver", QELInputRole::iMacControlsMac, true, false,
         true, false, false, ax(en, true)},
        {"controlled, no accessibility here, in Chinese", QELInputRole::iMacControlsMac, true, false, true,
         true, true, ax(zh, true)},
        {"controlled, receiver lacks input monitoring", QELInputRole::iMacControlsMac, false, true, false,
         false, false, im(en, false)},
        {"controlled, all granted", QELInputRole::iMacControlsMac, false, true, false, true, false,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModelFixture fixture;
        fixture.f.service().setLanguage(c.chinese ? KGDisplaySenderLanguage::chinese
                                                  : KGDisplaySenderLanguage::english);
        fixture.permissions->setOverride(K::inputMonitoring, c.hereIM);
        fixture.permissions->setOverride(K::accessibility, c.hereAX);
        fixture.hooks.reconnectIfShowing = [](const std::string&, std::function<void()> change) {
            if (change) change();
        };
        auto& model = fixture.start();
        fixture.session().setReceiverAccessibilityTrustedHint(c.thereAX);
        fixture.session().setReceiverInputMonitoringTrustedHint(c.thereIM);
        model.setInputRole(QELInputRole::macControlsIMac == c.role ? QELInputRole::iMacControlsMac
                                                                   : QELInputRole::macControlsIMac);
        const QELInputRole before = model.inputRole();
        const auto failure = model.setInputRoleForShortcut(c.role);
        if (c.sentence) {
            ASSERT_TRUE(failure.has_value());
            EXPECT_EQ(failure->sentence, *c.sentence);
            EXPECT_EQ(model.inputRole(), before); // a refusal changes nothing
        } else {
            EXPECT_FALSE(failure.has_value()) << failure->sentence;
            EXPECT_EQ(model.inputRole(), c.role);
        }
    }
}

// A shortcut refused for want of this computer's input says what its desktop lacks and what to do,
// never the other system's name for the permission.
TEST(ModelShortcutsHere, ThisComputersMissingInputIsSaidInItsDesktopsWords) {
    using K = Permissions::Kind;
    const struct {
        const char* name;
        SessionBackend backend;
        bool portal;
        QELInputRole role;
        std::string sentence;
    } cases[] = {
        {"X11, sending input", SessionBackend::x11, false, QELInputRole::iMacControlsMac,
         "The X server does not take Lumivane’s input. The X server’s XTEST extension is missing: Lumivane "
         "Settings › Advanced › Full Console › Permissions says how to turn it on."},
        {"X11, reading input", SessionBackend::x11, false, QELInputRole::macControlsIMac,
         "The X server does not let Lumivane read the keyboard and mouse. Lumivane needs the X server’s "
         "XInput2 extension for that."},
        {"GNOME on Wayland, sending input", SessionBackend::gnomeWayland, false,
         QELInputRole::iMacControlsMac,
         "GNOME’s remote desktop is not running. Lumivane Settings › Advanced › Full Console › Permissions "
         "says what is missing."},
        {"through the desktop portal, sending input", SessionBackend::otherWayland, true,
         QELInputRole::iMacControlsMac,
         "This desktop lets no program take the keyboard and mouse. Log in with an X11 session to control "
         "this computer from the receiver."},
        {"through the desktop portal, reading input", SessionBackend::otherWayland, true,
         QELInputRole::macControlsIMac,
         "This desktop lets no program read the keyboard and mouse. Log in with an X11 session to control "
         "the receiver from this computer."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setCurrentSessionBackend(c.backend, c.portal);
        ModelFixture fixture;
        fixture.f.service().setLanguage(KGDisplaySenderLanguage::english);
        fixture.permissions->setOverride(K::inputMonitoring, false);
        fixture.permissions->setOverride(K::accessibility, false);
        auto& model = fixture.start();
        const auto failure = model.setInputRoleForShortcut(c.role);
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->sentence, c.sentence);
    }
    setCurrentSessionBackend(SessionBackend::x11);
}

class SoundSetter : public ::testing::Test {
protected:
    QELSenderModel& start(bool relayOn, bool streaming, bool capturing) {
        m.hooks.reconnectIfShowing = [this](const std::string& reason, std::function<void()> change) {
            calls.push_back("reconnect: " + reason);
            if (change) change();
        };
        m.hooks.setAddon = [this](const std::string& capability, bool on) {
            calls.push_back("addon " + capability + (on ? " on" : " off"));
            m.f.neighbours->audioRelay = on;
        };
        m.f.neighbours->audioRelay = relayOn;
        auto& model = m.start();
        m.f.service().setAudioEnabled(relayOn);
        m.session().setAudioEnabled(relayOn);
        m.session().setStreaming(streaming);
        m.session().capture().qelCapturingAudio = capturing;
        return model;
    }
    ModelFixture m;
    std::vector<std::string> calls;
};

TEST_F(SoundSetter, OnlyHereSwitchesTheRelayOffAtOnce) {
    auto& model = start(true, true, true);
    model.setSoundOnlyOnIMac(false);
    ASSERT_EQ(model.sound(), QELSound::both);
    model.setSound(QELSound::onlyThisMac);
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(m.session().audioEnabled());
    EXPECT_FALSE(m.f.service().audioEnabled());
    EXPECT_FALSE(model.soundOnlyOnIMac()); // kept
    EXPECT_EQ(model.sound(), QELSound::onlyThisMac);
}

TEST_F(SoundSetter, RelayingToAStreamingReceiverRestartsIt) {
    auto& model = start(false, true, false);
    model.setSoundOnlyOnIMac(false);
    model.setSound(QELSound::onlyIMac);
    EXPECT_EQ(calls,
              (std::vector<std::string>{"reconnect: sound now relayed to the iMac", "addon audio-relay on"}));
    EXPECT_TRUE(model.soundOnlyOnIMac());
    EXPECT_EQ(m.f.defaults->boolValue("qel.soundOnlyOnIMac"), true);
    EXPECT_TRUE(m.session().audioEnabled());
    EXPECT_TRUE(m.f.service().audioEnabled());
}

TEST_F(SoundSetter, TheSameChoiceIsNotIgnoredWhileNoSoundIsCaptured) {
    auto& model = start(true, true, false);
    ASSERT_EQ(model.sound(), QELSound::onlyIMac);
    model.setSound(QELSound::onlyIMac);
    EXPECT_EQ(calls,
              (std::vector<std::string>{"reconnect: sound now relayed to the iMac", "addon audio-relay on"}));

    // Once sound is captured the same choice is ignored.
    calls.clear();
    m.session().capture().qelCapturingAudio = true;
    int changes = 0;
    QObject::connect(&model, &QELSenderModel::changed, [&] { ++changes; });
    model.setSound(QELSound::onlyIMac);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(changes, 0);
}

TEST_F(SoundSetter, BothWithTheRelayOffGoesThroughTheRestartPath) {
    // Nothing shows: the restart has nothing to stop, and the change switches the relay on.
    auto& model = start(false, false, false);
    model.setSoundOnlyOnIMac(true);
    model.setSound(QELSound::both);
    EXPECT_EQ(calls,
              (std::vector<std::string>{"reconnect: sound now relayed to the iMac", "addon audio-relay on"}));
    EXPECT_FALSE(model.soundOnlyOnIMac());
    EXPECT_TRUE(m.f.service().audioEnabled());
}

TEST_F(SoundSetter, RelayOnButServiceOffSendsTheVolumeAgain) {
    // The add-on is on and the session relays, but the service's choice was off.
    auto& model = start(true, false, true);
    m.f.service().setAudioEnabled(false);
    model.setSoundOnlyOnIMac(true);
    model.setSound(QELSound::both);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(m.f.service().audioEnabled());
    EXPECT_TRUE(m.session().audioEnabled());
    EXPECT_FALSE(model.soundOnlyOnIMac());
}

TEST(SoundSetterPreview, APreviewModelOnlyRemembersTheChoice) {
    QELSenderModel model(QELSenderModel::Preview{});
    int changes = 0;
    QObject::connect(&model, &QELSenderModel::changed, [&] { ++changes; });
    model.setSound(QELSound::both);
    EXPECT_EQ(model.sound(), QELSound::both);
    EXPECT_EQ(changes, 1);
}

} // namespace
} // namespace lumivane
