#include "ModelReceivers.h"
#include "ModelTestKit.h"

#include "model/QELLocalAudioMute.h"
#include "model/QELScreenSharingWatch.h"
#include "platform/OutputMuteControl.h"
#include "platform/UserDefaultsStores.h"
#include "platform/ViewerWindows.h"
#include "platform/sim/FakeClock.h"
#include "platform/sim/ScriptedOutputMuteControl.h"
#include "platform/sim/ScriptedViewerWindows.h"
#include "testing/EventLoop.h"

#include <gtest/gtest.h>

namespace lumivane {
namespace {

using namespace std::chrono_literals;
using testkit::ModelFixture;
using S = KGDisplaySenderStatusState;
using Held = QELLocalAudioMute::Held;

constexpr const char* kShowingLine = "[qel] Screen Sharing is showing the iMac in use as a display";
constexpr const char* kNoLonger = "[qel] Screen Sharing no longer shows the iMac in use as a display";

struct ScreenSharingWatch : ::testing::Test {
    ScreenSharingWatch() { UnifiedLog::setShared(log); }
    ~ScreenSharingWatch() override { UnifiedLog::setShared(nullptr); }
    size_t lines(const char* text) const {
        size_t count = 0;
        for (const auto& entry : log->all())
            count += entry.message == text;
        return count;
    }

    FakeClock clock;
    std::shared_ptr<MemoryUnifiedLog> log = std::make_shared<MemoryUnifiedLog>();
    std::shared_ptr<ScriptedViewerWindows> windows = std::make_shared<ScriptedViewerWindows>();
    std::vector<bool> verdicts;
    QELScreenSharingWatch watch{clock, windows, {"vncviewer"}, [this](bool v) { verdicts.push_back(v); }};
};

TEST_F(ScreenSharingWatch, ChecksAtOnceThenEveryFiveSecondsWhileActive) {
    windows->processes = {41};
    windows->windowTitles = std::vector<std::string>{"Office (vnc)"};
    watch.update(std::vector<std::string>{"Office"});
    EXPECT_EQ(windows->asked, std::vector<std::string>{"vncviewer"});
    EXPECT_EQ(verdicts, std::vector<bool>{true});
    EXPECT_EQ(lines(kShowingLine), 1u);

    // Unchanged: no line; an unreadable window list keeps the verdict.
    clock.advance(5s);
    windows->windowTitles.reset();
    clock.advance(5s);
    EXPECT_EQ(windows->titleReads, 3);
    EXPECT_EQ(verdicts, std::vector<bool>{true});
    clock.advance(4900ms);
    EXPECT_EQ(windows->titleReads, 3);

    // The viewer quits: false at the next check, told once.
    windows->processes.clear();
    clock.advance(100ms);
    clock.advance(5s);
    EXPECT_EQ(verdicts, (std::vector<bool>{true, false}));
    EXPECT_EQ(lines(kNoLonger), 1u);
    EXPECT_EQ(windows->titleReads, 3); // no viewer, no window list
}

TEST_F(ScreenSharingWatch, LeavingTheConnectionStopsAndReportsFalse) {
    windows->processes = {41};
    windows->windowTitles = std::vector<std::string>{"10.0.0.2 [vnc]"};
    watch.update(std::vector<std::string>{"Office", "10.0.0.2"});
    ASSERT_TRUE(watch.viewing());
    // New names while active wait for the next check.
    watch.update(std::vector<std::string>{"Den"});
    EXPECT_TRUE(watch.viewing());
    watch.update(std::nullopt);
    EXPECT_FALSE(watch.viewing());
    EXPECT_EQ(lines(kNoLonger), 1u);
    const int reads = windows->titleReads;
    clock.advance(20s);
    EXPECT_EQ(windows->titleReads, reads);
    // Inactive from the start: nothing reported.
    watch.update(std::nullopt);
    EXPECT_EQ(verdicts, (std::vector<bool>{true, false}));
}

TEST(ModelScreenSharing, TheConnectedReceiversNamesReachTheWatch) {
    ModelFixture m;
    auto windows = std::make_shared<ScriptedViewerWindows>();
    ViewerWindows::setShared(windows);
    auto office = testkit::listedReceiver("A", 5120);
    office.hostName = "office-imac.local";
    m.f.neighbours->announce({office});
    windows->processes = {7};
    windows->windowTitles = std::vector<std::string>{"Office iMac \u2014 TigerVNC"};
    auto& model = m.start();
    m.session().setSelectedReceiverID("receiver:A");
    ModelFixture::turn();
    EXPECT_FALSE(model.viewedWithScreenSharing()); // not connected: not watching
    EXPECT_FALSE(model.screenSharingNames(m.f.service()));
    m.session().setStatus(S::captureActive("5K", "hevc", KGDisplayCaptureSource::extendedDesktop));
    model.refresh();
    ASSERT_EQ(model.phase().kind(), QELPhase::Kind::connected);
    EXPECT_TRUE(model.viewedWithScreenSharing());
    EXPECT_EQ(m.linesWith(kShowingLine), 1u);
    m.session().setStatus(S::connectionClosed("closed"));
    model.refresh();
    EXPECT_FALSE(model.viewedWithScreenSharing());
    ViewerWindows::setShared(nullptr);
}

struct LocalMute : ::testing::Test {
    LocalMute() {
        UnifiedLog::setShared(log);
        control->add("speakers", true);
        control->add("headphones", true);
        control->current = "speakers";
    }
    ~LocalMute() override { UnifiedLog::setShared(nullptr); }
    void want(bool wanted) {
        mute.setWanted(wanted);
        if (wanted)
            mute.holdDefaultOutput();
        else
            mute.release();
    }
    std::optional<std::string> record() const { return defaults->string(QELLocalAudioMute::kMutedOutputKey); }
    size_t lines(const std::string& text) const {
        size_t count = 0;
        for (const auto& entry : log->all())
            count += entry.message == text;
        return count;
    }

    std::shared_ptr<MemoryUnifiedLog> log = std::make_shared<MemoryUnifiedLog>();
    std::shared_ptr<MemoryUserDefaults> defaults = std::make_shared<MemoryUserDefaults>();
    std::shared_ptr<ScriptedOutputMuteControl> control = std::make_shared<ScriptedOutputMuteControl>();
    int made = 0;
    FakeClock clock; // the retries while the sound server is away wait for the test
    QELLocalAudioMute mute{defaults,
                           [this] {
                               ++made;
                               return control;
                           },
                           clock};
};

TEST_F(LocalMute, MutesTheDefaultFollowsASwitchAndUnmutesOnlyItsOwn) {
    want(false);
    EXPECT_EQ(made, 0); // the sound server is not reached until muting is wanted
    want(true);
    EXPECT_TRUE(control->outputs["speakers"].muted);
    EXPECT_EQ(record(), "speakers");
    EXPECT_EQ(mute.held(), (Held{"speakers", true}));
    EXPECT_EQ(lines("[qel] muted this computer's speakers while sound plays on the iMac"), 1u);

    // A refresh while holding the default changes nothing, even after the person unmuted it.
    control->outputs["speakers"].muted = false;
    want(true);
    EXPECT_FALSE(control->outputs["speakers"].muted);
    EXPECT_EQ(control->writes.size(), 1u);

    // Switching to headphones moves the mute.
    control->outputs["speakers"].muted = true;
    control->switchTo("headphones");
    EXPECT_FALSE(control->outputs["speakers"].muted);
    EXPECT_TRUE(control->outputs["headphones"].muted);
    EXPECT_EQ(record(), "headphones");

    want(false);
    EXPECT_FALSE(control->outputs["headphones"].muted);
    EXPECT_FALSE(record());
    EXPECT_FALSE(mute.listening());
    EXPECT_EQ(lines("[qel] this computer's speakers are back on"), 2u);
    // Not listening any more: a switch does nothing.
    control->switchTo("speakers");
    EXPECT_FALSE(control->outputs["speakers"].muted);
}

TEST_F(LocalMute, ThePersonsOwnMuteAndSoftwareOnlyOutputsAreLeftAlone) {
    control->outputs["speakers"].muted = true;
    want(true);
    EXPECT_EQ(mute.held(), (Held{"speakers", false}));
    want(false);
    EXPECT_TRUE(control->outputs["speakers"].muted);
    EXPECT_FALSE(record());
    EXPECT_TRUE(control->writes.empty());

    // Muting a software-only output would silence the monitor the relay records.
    control->add("hdmi", false);
    control->current = "hdmi";
    want(true);
    want(false);
    want(true);
    EXPECT_FALSE(control->outputs["hdmi"].muted);
    EXPECT_TRUE(control->writes.empty());
    EXPECT_EQ(lines("[qel] not muting this computer's speakers: muting would silence the relay"), 1u);

    // No readable name: nothing is muted, so nothing could be left muted.
    control->add("", true);
    control->current = "";
    want(false);
    want(true);
    EXPECT_TRUE(control->writes.empty());
}

TEST_F(LocalMute, AFailedWriteIsLoggedAndARecordFromACrashUnmutesOnce) {
    control->failWrites = true;
    want(true);
    EXPECT_EQ(lines("[qel] could not mute output device speakers: Access denied"), 1u);
    want(false);
    // The record stays until the unmute is confirmed.
    EXPECT_EQ(record(), "speakers");
    control->failWrites = false;

    const std::tuple<const char*, bool, bool> launches[] = {
        {"speakers", true, true},   // left muted: unmuted
        {"speakers", false, false}, // unmuted since: only the record goes
        {"gone", false, false},     // the output is gone
    };
    for (const auto& [name, mutedBefore, unmutes] : launches) {
        control->writes.clear();
        control->outputs["speakers"].muted = mutedBefore;
        defaults->setString(QELLocalAudioMute::kMutedOutputKey, name);
        QELLocalAudioMute next(defaults, [this] { return control; });
        next.restoreAfterCrash();
        EXPECT_FALSE(record()) << name;
        EXPECT_EQ(control->writes.size(), unmutes ? 1u : 0u) << name;
        EXPECT_FALSE(control->outputs["speakers"].muted) << name;
    }
    EXPECT_EQ(lines("[qel] unmuted this computer's speakers left muted by an earlier run"), 1u);
}

TEST_F(LocalMute, WithoutASoundServerTheRecordStaysAndTheUnmuteFollowsItsReturn) {
    const std::string away =
        "[qel] the sound server does not answer; this computer's speakers are unmuted once it does";
    // At launch: an earlier run's mute, and no server yet.
    control->outputs["speakers"].muted = true;
    control->serverUp = false;
    defaults->setString(QELLocalAudioMute::kMutedOutputKey, "speakers");
    QELLocalAudioMute next(
        defaults, [this] { return control; }, clock);
    next.restoreAfterCrash();
    EXPECT_EQ(record(), "speakers");
    EXPECT_TRUE(next.awaitingServer());
    for (int i = 0; i < 3; ++i) // tried again and again: still one line
        clock.advance(QELLocalAudioMute::kServerRetryInterval);
    EXPECT_EQ(lines(away), 1u);
    EXPECT_EQ(record(), "speakers");
    control->serverUp = true;
    clock.advance(QELLocalAudioMute::kServerRetryInterval);
    ASSERT_TRUE(testkit::spinUntil([&] { return !record(); }));
    EXPECT_FALSE(control->outputs["speakers"].muted);
    EXPECT_FALSE(next.awaitingServer());
    EXPECT_EQ(lines("[qel] unmuted this computer's speakers left muted by an earlier run"), 1u);

    // This run's own mute, and the server gone when it is undone: the next read of the default
    // output finds it back and the unmute follows at once.
    want(true);
    ASSERT_EQ(record(), "speakers");
    control->serverUp = false;
    want(false);
    EXPECT_EQ(record(), "speakers");
    EXPECT_TRUE(control->outputs["speakers"].muted);
    EXPECT_EQ(lines(away), 2u);
    control->serverUp = true;
    mute.holdDefaultOutput();
    EXPECT_FALSE(record());
    EXPECT_FALSE(control->outputs["speakers"].muted);
    EXPECT_EQ(lines("[qel] this computer's speakers are back on"), 1u);
    EXPECT_EQ(lines("[qel] could not unmute output device speakers: no sound server"), 0u);
}

TEST(ModelLocalMute, SoundOnlyOnTheReceiverWhileRelayingMutes) {
    ModelFixture m;
    auto control = std::make_shared<ScriptedOutputMuteControl>();
    control->add("speakers", true);
    control->current = "speakers";
    OutputMuteControl::setShared(control);
    m.f.defaults->setString(QELLocalAudioMute::kMutedOutputKey, "speakers");
    control->outputs["speakers"].muted = true;
    auto& model = m.start();
    EXPECT_FALSE(control->outputs["speakers"].muted); // an earlier run's mute undone at creation
    EXPECT_FALSE(m.f.defaults->string(QELLocalAudioMute::kMutedOutputKey));
    ASSERT_TRUE(model.localAudioMute());
    model.localAudioMute()->setWanted(true);
    model.localAudioMute()->holdDefaultOutput();
    ASSERT_TRUE(control->outputs["speakers"].muted);
    // Not relaying sound: the refresh releases it.
    model.refresh();
    EXPECT_FALSE(control->outputs["speakers"].muted);
    OutputMuteControl::setShared(nullptr);
}

} // namespace
} // namespace lumivane
