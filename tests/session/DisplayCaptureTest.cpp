// The session's road from the display profile to a running capture, and what keeps it going, on
// the fake clock with in-memory displays, the synthetic capture and a scripted encoder, over a
// real secure link to the test receiver: the path choice, the first-frame and capture-health
// watchdogs, restarts, wake handling, the failure statuses, and a capture stream whose stop is stuck.
#include "DisplayCaptureFixture.h"

#include "platform/CaptureRefusal.h"
#include "platform/CaptureStreamCore.h"
#include "session/KGCaptureStreamRetirement.h"
#include "session/KGVideoPipeline.h"

#include <condition_variable>
#include <mutex>

using namespace lumivane;
using namespace lumivane::sessiontest;
using namespace std::chrono_literals;
using Case = KGDisplaySenderStatusState::Case;
using Choice = KGSessionDisplayCapture::QELDirectCaptureChoice;
using Trouble = KGSessionDisplayCapture::QELDirectTrouble;

namespace {

TEST(DirectCaptureChoice, EnvironmentFirstThenTheDefaultsKey) {
    MemoryUserDefaults defaults;
    using Env = std::map<std::string, std::string>;
    EXPECT_EQ(KGSessionDisplayCapture::qelDirectCaptureChoice({}, defaults), Choice::automatic);
    defaults.setBool(KGSessionDisplayCapture::kDirectCaptureKey, false);
    EXPECT_EQ(KGSessionDisplayCapture::qelDirectCaptureChoice({}, defaults), Choice::off);
    EXPECT_EQ(KGSessionDisplayCapture::qelDirectCaptureChoice(Env{{"QEL_DIRECT_CAPTURE", "1"}}, defaults),
              Choice::on);
    EXPECT_EQ(KGSessionDisplayCapture::qelDirectCaptureChoice(Env{{"QEL_DIRECT_CAPTURE", "yes"}}, defaults),
              Choice::off);
    defaults.setBool(KGSessionDisplayCapture::kDirectCaptureKey, true);
    EXPECT_EQ(KGSessionDisplayCapture::qelDirectCaptureChoice(Env{{"QEL_DIRECT_CAPTURE", "0"}}, defaults),
              Choice::off);
    EXPECT_EQ(KGSessionDisplayCapture::qelDirectCaptureChoice({}, defaults), Choice::on);
}

TEST(DisplayProfiles, SizesAndRatesOutsideTheRangeAreRefused) {
    KGMonitorDisplayProfile p;
    p.panelWidth = p.modeWidth = 1920;
    p.panelHeight = p.modeHeight = 1080;
    p.refreshRate = 60;
    EXPECT_TRUE(KGDisplaySenderSession::qelProfileIsUsable(p));
    for (auto change : std::vector<std::function<void(KGMonitorDisplayProfile&)>>{
             [](auto& q) { q.panelWidth = 0; }, [](auto& q) { q.modeHeight = 16385; },
             [](auto& q) { q.refreshRate = std::numeric_limits<double>::quiet_NaN(); },
             [](auto& q) { q.refreshRate = std::numeric_limits<double>::infinity(); },
             [](auto& q) { q.refreshRate = -60; }}) {
        auto q = p;
        change(q);
        EXPECT_FALSE(KGDisplaySenderSession::qelProfileIsUsable(q));
    }
    p.panelWidth = 16384;
    EXPECT_TRUE(KGDisplaySenderSession::qelProfileIsUsable(p));
}

TEST(VirtualDisplayIdentities, ExtendedNumbersFollowTheKeyMirrorIsFixed) {
    auto a = KGSessionDisplayCapture::virtualDisplayIdentity(KGDisplayCaptureSource::extendedDesktop,
                                                             "r|1920x1080");
    auto b = KGSessionDisplayCapture::virtualDisplayIdentity(KGDisplayCaptureSource::extendedDesktop,
                                                             "r|1920x1080");
    EXPECT_EQ(a.productID, b.productID);
    EXPECT_EQ(a.serialNumber, b.serialNumber);
    EXPECT_EQ(a.productID & 0xFF01u, 0x6001u);
    EXPECT_EQ(a.serialNumber & 0xFFFF0101u, 0x20270100u);
    EXPECT_EQ(a.name, "Lumivane");
    auto m =
        KGSessionDisplayCapture::virtualDisplayIdentity(KGDisplayCaptureSource::desktopMirror, "anything");
    EXPECT_EQ(m.productID, 0x5000u);
    EXPECT_EQ(m.serialNumber, 0x2026u);
    EXPECT_EQ(m.name, "Lumivane (Mirror)");
}

TEST_F(DisplayCapture, ExtendedDesktopAloneUsesTheDirectStreamAndFramesReachTheReceiver) {
    makeCaptureSession();
    connectAndStart();
    EXPECT_TRUE(session->isStreaming());
    EXPECT_TRUE(hooks->hasDirectStream());
    EXPECT_TRUE(session->capture().qelExtendedUsesDirect);
    EXPECT_TRUE(hasLogLine("capture: extended desktop uses direct stream id="));
    EXPECT_TRUE(hasLogLine("(the only display)"));
    ASSERT_TRUE(waitUntil([&] { return session->statusState().kind() == Case::captureActive; })) << logDump();
    // More frames than the capture has pictures: each one goes back to it after encoding.
    const int64_t pictures = queueDepth(KGDisplayCapturePreset::smooth1080p60);
    EXPECT_TRUE(waitForReceiver(
        [&](const auto& s) { return s.acknowledgements == 1 && int64_t(s.frames) > 2 * pictures; }));
    EXPECT_FALSE(hooks->firstFrameTimerArmed());
    EXPECT_EQ(assertions->held.size(), 1u);

    session->stop(true);
    EXPECT_FALSE(hooks->pipeline());
    EXPECT_FALSE(hooks->hasDirectStream());
    EXPECT_TRUE(assertions->held.empty());
    spin(50ms);
    EXPECT_EQ(displays->liveVirtualDisplays(), 0u);
}

TEST_F(DisplayCapture, AnotherDisplayTakesScreenCaptureKitUnlessTheDirectStreamIsAskedFor) {
    displays->addPhysicalDisplay({{1440, 900, 2880, 1800, 60}}, true);
    makeCaptureSession();
    connectAndStart();
    EXPECT_TRUE(session->isStreaming());
    EXPECT_TRUE(hooks->hasScreenCaptureStream());
    EXPECT_FALSE(session->capture().qelExtendedUsesDirect);
    session->stop(true);

    environment["QEL_DIRECT_CAPTURE"] = "1";
    connectAndStart();
    EXPECT_TRUE(hooks->hasDirectStream());
    EXPECT_TRUE(hasLogLine("(asked for)"));
}

TEST_F(DisplayCapture, DirectTroubleAfterAWakeAndWhileAsleep) {
    makeCaptureSession();
    auto& state = session->capture();
    EXPECT_EQ(hooks->qelDirectTroubleNow(), Trouble::none);
    state.qelWokeAt = session->uptime() - 14.9;
    EXPECT_EQ(hooks->qelDirectTroubleNow(), Trouble::justWoke);
    state.qelWokeAt = session->uptime() - 15.0;
    EXPECT_EQ(hooks->qelDirectTroubleNow(), Trouble::none);
    state.qelWokeAt = session->uptime() - 1;
    state.qelDirectRetriedAfterWake = true;
    EXPECT_EQ(hooks->qelDirectTroubleNow(), Trouble::none);
    state.qelDisplaysAsleep = true;
    EXPECT_EQ(hooks->qelDirectTroubleNow(), Trouble::displaysAsleep);
}

TEST_F(DisplayCapture, DirectStreamThatFailsToStartFallsBackForTheConnection) {
    synthetic->setStartError("no display stream");
    makeCaptureSession();
    connectAndStart();
    // The ScreenCaptureKit-style stream fails too on this capture service: the start fails.
    EXPECT_TRUE(session->capture().qelDirectFailed || !session->isConnected());
    EXPECT_TRUE(hasNote("[qel] capture: direct stream for the extended desktop did not start"));
}

TEST_F(DisplayCapture, SilentDirectStreamMovesToScreenCaptureKitThenGivesUp) {
    synthetic->setPaused(true);
    makeCaptureSession();
    connectAndStart();
    ASSERT_TRUE(hooks->hasDirectStream());
    ASSERT_TRUE(hooks->firstFrameTimerArmed());
    clock.advance(4s);
    EXPECT_TRUE(hasLogLine("capture: first-frame timeout preset=smooth1080p60 source=extendedDesktop"));
    EXPECT_TRUE(hasPlain("Lumivane: direct stream sent no frame — soft restart of capture pipeline"));
    EXPECT_TRUE(session->capture().qelDirectFailed);
    EXPECT_TRUE(hooks->hasScreenCaptureStream());
    EXPECT_FALSE(hooks->hasDirectStream());
    ASSERT_TRUE(hooks->firstFrameTimerArmed());

    clock.advance(4s);
    EXPECT_EQ(session->statusState().kind(), Case::noFirstFrame);
    EXPECT_EQ(services->suspendReasons, std::vector<std::string>{"capture produced no frames"});
    EXPECT_TRUE(waitForReceiver([](const auto& s) { return s.teardownReceived == "sender_user_stop"; }));
}

TEST_F(DisplayCapture, NoFirstFrameWhileTheDisplaysSleepWaitsThenStops) {
    synthetic->setPaused(true);
    makeCaptureSession();
    connectAndStart();
    power->deliver(PowerEvents::Event::screensDidSleep);
    spin(20ms);
    for (int i = 0; i < 15; ++i) {
        clock.advance(4s);
        ASSERT_TRUE(session->isConnected()) << i;
    }
    clock.advance(4s);
    EXPECT_TRUE(hasNote("[qel] capture: no first frame while the displays sleep; ending this connection"));
    EXPECT_EQ(session->statusState().kind(), Case::stopped);
    EXPECT_TRUE(services->suspendReasons.empty());
}

TEST_F(DisplayCapture, RestartsOneAtATimeAndNotAfterATeardown) {
    makeCaptureSession();
    connectAndStart();
    ASSERT_TRUE(session->isStreaming());
    const auto before = hooks->pipeline();
    hooks->scheduleCaptureRestart("system wake", 1.0, false, false);
    hooks->scheduleCaptureRestart("manual restart", 0, false, false);
    EXPECT_FALSE(hasPlain("manual restart — soft restart"));
    clock.advance(1s);
    EXPECT_TRUE(hasPlain("Lumivane: system wake — soft restart of capture pipeline"));
    EXPECT_NE(hooks->pipeline(), before);
    EXPECT_TRUE(session->isStreaming());
    EXPECT_FALSE(session->capture().isRestartingCaptureAfterWake);

    hooks->scheduleCaptureRestart("system wake", 1.0, false, false);
    session->stop(true);
    clock.advance(2s);
    EXPECT_EQ(log->count(log->plainLines(), "system wake — soft restart"), 1u);
}

// The display's placement retries belong to the connection, not to one capture: a restart of the
// capture leaves them going, the session's stop ends them at their wait.
TEST_F(DisplayCapture, PlacementRetriesOutliveACaptureRestartButNotTheStop) {
    displays->addPhysicalDisplay({{1440, 900, 2880, 1800, 60}}, true);
    makeCaptureSession();
    const long holdersWithoutRetries = displays.use_count();
    connectAndStart();
    ASSERT_TRUE(session->isStreaming());
    const DisplayID display = hooks->virtualDisplayID();
    displays->setOrigin(display, -500, 300);
    displays->failNext(MemoryDisplaySystem::Fault::begin, 2);
    const auto attempts = [&] { return log->count(log->plainLines(), "extended desktop recovery attempt"); };
    clock.advance(1s);
    ASSERT_EQ(attempts(), 2u);

    hooks->restartCaptureNow();
    ASSERT_TRUE(waitUntil(
        [&] { return session->isStreaming() && !session->capture().isRestartingCaptureAfterWake; }));
    ASSERT_TRUE(hasPlain("Lumivane: manual restart — soft restart of capture pipeline"));
    clock.advance(500ms);
    EXPECT_EQ(log->count(log->plainLines(), "extended desktop recovery attempt 3 for " +
                                                std::to_string(display) + " configured=1"),
              1u);
    EXPECT_EQ(displays->bounds(display), (DisplayRect{1440, 0, 1920, 1080}));

    // Failing for good in the next connection, the retries sleep between attempts, through a
    // restart, until the stop wakes them to end.
    session->stop(true);
    connectAndStart();
    ASSERT_TRUE(session->isStreaming());
    displays->failNext(MemoryDisplaySystem::Fault::begin, -1);
    clock.advance(500ms);
    ASSERT_EQ(attempts(), 4u);
    hooks->restartCaptureNow();
    ASSERT_TRUE(waitUntil(
        [&] { return session->isStreaming() && !session->capture().isRestartingCaptureAfterWake; }));
    session->stop(true);
    spin(50ms);
    EXPECT_EQ(displays.use_count(), holdersWithoutRetries) << "a placement retry is still asleep";
}

// A session released without a stop takes its hooks with it: their placement retries end with
// them, not at the next wake of their wait.
TEST_F(DisplayCapture, PlacementRetriesEndWithTheHooksOfAReleasedSession) {
    displays->addPhysicalDisplay({{1440, 900, 2880, 1800, 60}}, true);
    const long holdersWithoutASession = displays.use_count();
    makeCaptureSession();
    connectAndStart();
    ASSERT_TRUE(session->isStreaming());
    displays->setOrigin(hooks->virtualDisplayID(), -500, 300);
    displays->failNext(MemoryDisplaySystem::Fault::begin, -1);
    clock.advance(500ms);
    ASSERT_EQ(log->count(log->plainLines(), "extended desktop recovery attempt 1 for"), 1u);

    hooks.reset();
    session.reset();
    spin(50ms);
    EXPECT_EQ(displays.use_count(), holdersWithoutASession) << "a placement retry is still asleep";
}

TEST_F(DisplayCapture, HealthyCaptureCancelsAWatchdogRestart) {
    makeCaptureSession();
    connectAndStart();
    ASSERT_TRUE(waitUntil([&] { return session->statusState().kind() == Case::captureActive; }));
    hooks->scheduleCaptureRestart("watchdog (idle)", 0.5, true, false);
    clock.advance(500ms);
    EXPECT_TRUE(hasPlain("Lumivane: capture watchdog recovery cancelled — capture is healthy"));
    EXPECT_FALSE(session->capture().isRestartingCaptureAfterWake);
}

TEST_F(DisplayCapture, WakeRestartsCaptureAndForgivesASleepCausedDirectFailure) {
    makeCaptureSession();
    connectAndStart();
    ASSERT_TRUE(session->isStreaming());
    power->deliver(PowerEvents::Event::screensDidSleep);
    spin(20ms);
    clock.advance(1s);
    session->capture().qelDirectFailed = true;
    session->capture().qelDirectStalledAt = session->uptime();
    clock.advance(1s);
    power->deliver(PowerEvents::Event::screensDidWake);
    spin(20ms);
    EXPECT_FALSE(session->capture().qelDirectFailed);
    EXPECT_TRUE(hasNote("the direct path may be used again"));
    clock.advance(1s);
    EXPECT_TRUE(hasPlain("Lumivane: system wake — soft restart of capture pipeline"));
    EXPECT_TRUE(hooks->hasDirectStream());
}

TEST_F(DisplayCapture, PathCheckMovesTheExtendedDesktopWhenADisplayArrives) {
    makeCaptureSession();
    connectAndStart();
    ASSERT_TRUE(hooks->hasDirectStream());
    const DisplayID physical = displays->addPhysicalDisplay({{1440, 900, 2880, 1800, 60}}, true);
    spin(20ms); // display notices reach the session on the main thread
    ASSERT_TRUE(hooks->capturePathCheckPending());
    clock.advance(2s);
    EXPECT_TRUE(hasLogLine("capture: displays changed; extended desktop moves to ScreenCaptureKit"));
    EXPECT_TRUE(hooks->hasScreenCaptureStream());
    EXPECT_FALSE(session->capture().qelExtendedUsesDirect);

    displays->removePhysicalDisplay(physical);
    spin(20ms);
    clock.advance(2s);
    EXPECT_TRUE(hasLogLine("capture: displays changed; extended desktop moves to the direct stream"));
    EXPECT_TRUE(hooks->hasDirectStream());
}

TEST_F(DisplayCapture, MissingScreenRecordingPermissionSuspendsReconnecting) {
    permissions->setOverride(Permissions::Kind::screenRecording, false);
    makeCaptureSession();
    // The stop may come before the encrypted state was seen: wait for its effect instead.
    connectSecured(*session);
    ASSERT_TRUE(waitUntil([&] { return !services->suspendReasons.empty(); })) << logDump();
    EXPECT_TRUE(hasLogLine("capture: screen recording permission missing; automatic reconnect suspended"));
    EXPECT_EQ(services->suspendReasons, std::vector<std::string>{"screen recording permission required"});
    EXPECT_EQ(session->statusState().kind(), Case::captureDesktopError);
    EXPECT_NE(session->statusText().find("Lumivane cannot read the X display"), std::string::npos)
        << "said as the X server has it: " << session->statusText();
    EXPECT_FALSE(session->captureFailure()) << "refused, not a capture that failed";
    EXPECT_TRUE(waitForReceiver([](const auto& s) { return s.teardownReceived == "sender_user_stop"; }));
}

// Blocked because GNOME's compositor was already judged silent: the same cause as a capture it
// leaves unanswered, kept with the status, and the start stays to be carried on at its answer.
TEST_F(DisplayCapture, AScreenAlreadyJudgedSilentKeepsTheCauseWithTheStart) {
    permissions->setOverride(Permissions::Kind::screenRecording, false);
    permissions->setUnanswered(Permissions::Kind::screenRecording, true);
    makeCaptureSession();
    connectSecured(*session);
    ASSERT_TRUE(waitUntil([&] { return !services->suspendReasons.empty(); })) << logDump();
    EXPECT_EQ(session->statusState().kind(), Case::captureDesktopError);
    const auto failure = session->captureFailure();
    ASSERT_TRUE(failure);
    EXPECT_EQ(captureLossOf(*failure), CaptureLoss::compositorSilent) << *failure;
    EXPECT_TRUE(waitForReceiver([](const auto& s) { return s.teardownReceived == "sender_user_stop"; }));
    EXPECT_EQ(session->startedFor(), session->selectedReceiverID())
        << "the capture's own stop keeps the start";

    // A later refusal that is not the silence reads the same, and ends that cause.
    permissions->setUnanswered(Permissions::Kind::screenRecording, false);
    services->suspendReasons.clear();
    connectSecured(*session);
    ASSERT_TRUE(waitUntil([&] { return !services->suspendReasons.empty(); })) << logDump();
    EXPECT_EQ(session->statusState().kind(), Case::captureDesktopError);
    EXPECT_FALSE(session->captureFailure())
        << "the silence's cause outlived it: " << *session->captureFailure();
}

TEST_F(DisplayCapture, NoShareableVirtualDisplayEndsTheSession) {
    const DisplayID physical = displays->addPhysicalDisplay({{1440, 900, 2880, 1800, 60}}, true);
    shareable = [physical] { return ShareableDisplays{{physical}, std::nullopt}; };
    makeCaptureSession();
    ASSERT_TRUE(connectSecured(*session));
    ASSERT_TRUE(waitUntil([&] { return session->statusState().kind() == Case::startingCapture; }));
    clock.advance(25s); // 80 looks, 250 ms apart
    spin(20ms);
    EXPECT_EQ(session->statusState().kind(), Case::noShareableDisplay);
    EXPECT_NE(session->statusText().find("no virtual SCDisplay available (target="), std::string::npos);
    EXPECT_TRUE(waitForReceiver([](const auto& s) { return s.teardownReceived == "sender_internal_stop"; }));
}

TEST_F(DisplayCapture, TeardownDuringTheDisplayLookupEndsTheStartSilently) {
    const DisplayID physical = displays->addPhysicalDisplay({{1440, 900, 2880, 1800, 60}}, true);
    shareable = [physical] { return ShareableDisplays{{physical}, std::nullopt}; };
    makeCaptureSession();
    ASSERT_TRUE(connectSecured(*session));
    ASSERT_TRUE(waitUntil([&] { return session->statusState().kind() == Case::startingCapture; }));
    session->stop(true);
    clock.advance(25s);
    spin(20ms);
    EXPECT_EQ(session->statusState().kind(), Case::stopped);
    EXPECT_FALSE(hooks->hasScreenCaptureStream());
    EXPECT_FALSE(hooks->pipeline());
}

TEST_F(DisplayCapture, TeardownDuringTheOnlineWaitEndsTheSetupSilently) {
    displays->setVirtualOnlineDelay(1s);
    makeCaptureSession(KGDisplayCaptureSource::desktopMirror);
    ASSERT_TRUE(connectSecured(*session));
    ASSERT_TRUE(waitUntil([&] { return displays->liveVirtualDisplays() == 1; }));
    session->stop(true);
    clock.advance(3s);
    spin(20ms);
    EXPECT_EQ(session->statusState().kind(), Case::stopped);
    EXPECT_FALSE(hooks->pipeline());
    EXPECT_FALSE(session->isStreaming());
    EXPECT_EQ(displays->liveVirtualDisplays(), 0u);
}

TEST_F(DisplayCapture, AProfileOutOfRangeIsIgnoredAndLoggedOnce) {
    receiver->stop();
    auto options = receiverOptions();
    options.profile.panelWidth = 20000;
    startReceiver(options);
    makeCaptureSession();
    ASSERT_TRUE(connectSecured(*session));
    ASSERT_TRUE(waitForReceiver([](const auto& s) { return s.profilesSent == 1; }));
    spin(100ms);
    EXPECT_FALSE(session->activeProfile());
    EXPECT_EQ(displays->liveVirtualDisplays(), 0u);
    EXPECT_EQ(log->count(log->connectionLines(), "connect: display profile ignored: panel 20000x"), 1u);
    EXPECT_TRUE(session->isConnected());
}

TEST_F(DisplayCapture, HeadlessMirrorCapturesTheVirtualDisplayDirectly) {
    makeCaptureSession(KGDisplayCaptureSource::desktopMirror);
    connectAndStart();
    EXPECT_TRUE(session->capture().headlessMirrorUsesVirtualDisplay);
    EXPECT_TRUE(hasPlain("headless mirror mode uses virtual display"));
    EXPECT_TRUE(hooks->hasDirectStream());
}

} // namespace

namespace {

// A capture that waits for the desktop's permission to share the screen (a person's answer in
// its dialog), then is refused when the test says so.
class AwaitingPermissionCapture final : public ScreenCapture {
public:
    std::unique_ptr<ScreenCaptureStream> makeStream(const ScreenCaptureConfiguration& configuration,
                                                    ScreenCaptureOutput output) override {
        auto stream = std::make_unique<Stream>(configuration, std::move(output));
        last = stream->delivery;
        return stream;
    }
    std::shared_ptr<CaptureDelivery> last;

private:
    class Stream final : public ScreenCaptureStream {
    public:
        Stream(const ScreenCaptureConfiguration& configuration, ScreenCaptureOutput output)
            : configuration_(configuration),
              delivery(std::make_shared<CaptureDelivery>(std::move(output), configuration.style)) {}
        bool start(std::string&) override {
            delivery->started();
            delivery->suspended();
            return true;
        }
        void stop() override {
            delivery->stopped();
            delivery->drain();
        }
        Counters counters() const override { return delivery->counters(); }
        const ScreenCaptureConfiguration& configuration() const override { return configuration_; }

        ScreenCaptureConfiguration configuration_;
        std::shared_ptr<CaptureDelivery> delivery;
    };
};

TEST_F(DisplayCapture, ACaptureWaitingForThePersonIsNotTimedOutAndTheirRefusalEndsTheConnection) {
    auto awaiting = std::make_shared<AwaitingPermissionCapture>();
    ScreenCapture::setCurrent(awaiting);
    displays->addPhysicalDisplay({{1440, 900, 1440, 900, 60}}, false, true);
    makeCaptureSession(KGDisplayCaptureSource::desktopMirror);
    connectAndStart();
    ASSERT_TRUE(awaiting->last);
    // The statuses reach the pipeline on its own queue.
    ASSERT_TRUE(waitUntil([&] {
        return hooks->pipeline() &&
               hooks->pipeline()->captureHealth().state == KGCaptureHealth::State::suspended;
    }));
    // The person takes their time in the desktop's dialog: no first-frame timeout meanwhile.
    for (int i = 0; i < 5; ++i) {
        clock.advance(4s);
        spin(20ms);
        ASSERT_TRUE(session->isConnected()) << i;
    }
    EXPECT_NE(session->statusState().kind(), Case::noFirstFrame);

    awaiting->last->stopped(std::string(kCaptureNotAllowed));
    ASSERT_TRUE(waitUntil([&] { return !services->suspendReasons.empty(); })) << logDump();
    EXPECT_EQ(session->statusState().kind(), Case::captureDesktopError);
    EXPECT_EQ(session->statusState().first(),
              "The desktop did not allow this computer's screen to be shared");
    // The error stays readable with the status it set, for the app to say why.
    EXPECT_EQ(session->captureFailure(), std::string(kCaptureNotAllowed));
    EXPECT_TRUE(waitForReceiver([](const auto& s) { return s.teardownReceived == "sender_user_stop"; }));
}

TEST_F(DisplayCapture, AScreenCastTheDesktopEndsByItselfEndsTheConnectionWithItsErrorKept) {
    auto awaiting = std::make_shared<AwaitingPermissionCapture>();
    ScreenCapture::setCurrent(awaiting);
    displays->addPhysicalDisplay({{1440, 900, 1440, 900, 60}}, false, true);
    makeCaptureSession(KGDisplayCaptureSource::desktopMirror);
    connectAndStart();
    ASSERT_TRUE(awaiting->last);

    awaiting->last->stopped(std::string(kCaptureCastClosed));
    ASSERT_TRUE(waitUntil([&] { return session->statusState().kind() == Case::captureError; })) << logDump();
    EXPECT_EQ(session->captureFailure(), std::string(kCaptureCastClosed));
    // Not the person's refusal: automatic reconnection stays on.
    EXPECT_TRUE(services->suspendReasons.empty());
    EXPECT_TRUE(waitForReceiver([](const auto& s) { return s.teardownReceived == "sender_internal_stop"; }));
    // A later status is not that failure any more.
    session->setStatus(KGDisplaySenderStatusState::connecting("127.0.0.1"));
    EXPECT_EQ(session->captureFailure(), std::nullopt);
}

// The synthetic capture, with every stream's stop held until the test lets it go (or 20 s have
// passed, so that a wait for it ends), as a grab stuck in the X server holds an X capture's stop.
// The held stream goes on delivering meanwhile.
class HeldStopCapture final : public ScreenCapture {
public:
    struct Hold {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        int stopsReturned = 0;
    };

    explicit HeldStopCapture(std::shared_ptr<ScreenCapture> inner) : inner_(std::move(inner)) {}
    std::unique_ptr<ScreenCaptureStream> makeStream(const ScreenCaptureConfiguration& configuration,
                                                    ScreenCaptureOutput output) override {
        return std::make_unique<Stream>(inner_->makeStream(configuration, std::move(output)), hold_);
    }
    void letGo() {
        std::lock_guard lock(hold_->mutex);
        hold_->open = true;
        hold_->changed.notify_all();
    }
    int stopsReturned() {
        std::lock_guard lock(hold_->mutex);
        return hold_->stopsReturned;
    }

private:
    class Stream final : public ScreenCaptureStream {
    public:
        Stream(std::unique_ptr<ScreenCaptureStream> inner, std::shared_ptr<Hold> hold)
            : inner_(std::move(inner)), hold_(std::move(hold)) {}
        ~Stream() override { stop(); }
        bool start(std::string& error) override { return inner_->start(error); }
        void stop() override {
            if (stopped_) return;
            stopped_ = true;
            {
                std::unique_lock lock(hold_->mutex);
                hold_->changed.wait_for(lock, 20s, [&] { return hold_->open; });
            }
            inner_->stop();
            std::lock_guard lock(hold_->mutex);
            ++hold_->stopsReturned;
        }
        Counters counters() const override { return inner_->counters(); }
        const ScreenCaptureConfiguration& configuration() const override { return inner_->configuration(); }

    private:
        std::unique_ptr<ScreenCaptureStream> inner_;
        std::shared_ptr<Hold> hold_;
        bool stopped_ = false;
    };

    std::shared_ptr<ScreenCapture> inner_;
    std::shared_ptr<Hold> hold_ = std::make_shared<Hold>();
};

// The screen-capture stream (the extended desktop's, with another display beside it) whose stop is
// stuck: neither a restart of the capture nor the full stop waits for it on the main thread. The
// restart's new stream runs; the stop tells the receiver, and the virtual display's end waits for
// the streams until their bound and gives them up once.
TEST_F(DisplayCapture, AStuckScreenCaptureStreamHoldsNeitherARestartNorTheStop) {
    auto held = std::make_shared<HeldStopCapture>(synthetic);
    ScreenCapture::setCurrent(held);
    displays->addPhysicalDisplay({{1440, 900, 2880, 1800, 60}}, true);
    makeCaptureSession();
    connectAndStart();
    ASSERT_TRUE(hooks->hasScreenCaptureStream());
    auto& retirement = KGCaptureStreamRetirement::shared();
    const size_t stoppingBefore = retirement.stopping();

    hooks->restartCaptureNow();
    ASSERT_TRUE(waitUntil(
        [&] { return session->isStreaming() && !session->capture().isRestartingCaptureAfterWake; }));
    EXPECT_TRUE(hooks->hasScreenCaptureStream());
    EXPECT_EQ(held->stopsReturned(), 0) << "the restart waited for the old stream's stop";
    EXPECT_EQ(retirement.stopping(), stoppingBefore + 1);

    session->stop(true);
    EXPECT_EQ(held->stopsReturned(), 0) << "the stop waited for the stream's stop";
    EXPECT_EQ(retirement.stopping(), stoppingBefore + 2);
    EXPECT_TRUE(waitForReceiver([](const auto& s) { return s.teardownReceived == "sender_user_stop"; }));
    ASSERT_TRUE(waitUntil([&] { return displays->liveVirtualDisplays() == 0; }, 15s));
    EXPECT_EQ(log->count(log->connectionLines(), "capture stream(s) still stopping"), 1u) << logDump();
    EXPECT_EQ(held->stopsReturned(), 0);

    held->letGo();
    EXPECT_TRUE(waitUntil([&] { return retirement.stopping() == stoppingBefore; }, 30s));
    EXPECT_EQ(held->stopsReturned(), 2);
}

} // namespace
