// The session's property observers, its sleep and wake watch (driven power signals) and the
// stream snapshot timer (fake clock).
#include "SessionTestKit.h"

#include "platform/UserDefaults.h"
#include "platform/sim/FakeClock.h"

#include <thread>

using namespace lumivane;
using namespace lumivane::sessiontest;
using Event = PowerEvents::Event;

namespace {

class SessionObservers : public SessionFixture {
protected:
    // Delivered from another thread, as the platform does.
    void deliver(Event event) {
        std::thread([this, event] { power->deliver(event); }).join();
        spin(30ms);
    }
    FakeClock clock;
};

} // namespace

TEST_F(SessionObservers, AddressAndReceiverWritesKeepOrClearTheReceiverHints) {
    auto session = makeSession();
    auto setHints = [&] {
        session->setReceiverSupportsHEVCDecodeHint(true);
        session->setReceiverInputMonitoringTrustedHint(false);
        session->setReceiverAccessibilityTrustedHint(true);
    };
    setHints();
    UserDefaults::standard().remove(KGDisplaySenderSession::kReceiverIPKey);
    session->setReceiverIP("127.0.0.1");
    EXPECT_EQ(UserDefaults::standard().string(KGDisplaySenderSession::kReceiverIPKey), "127.0.0.1");
    EXPECT_EQ(session->receiverSupportsHEVCDecodeHint(), true);
    session->setReceiverIP("169.254.10.2");
    EXPECT_FALSE(session->receiverSupportsHEVCDecodeHint());
    EXPECT_FALSE(session->receiverInputMonitoringTrustedHint());
    EXPECT_FALSE(session->receiverAccessibilityTrustedHint());

    setHints();
    session->setSelectedReceiverID("receiver:office");
    EXPECT_EQ(session->receiverAccessibilityTrustedHint(), true);
    session->setSelectedReceiverID("");
    EXPECT_FALSE(session->receiverAccessibilityTrustedHint());
}

TEST_F(SessionObservers, EveryPublishedWriteIsAnnouncedBeforeItHappens) {
    auto session = makeSession();
    std::vector<std::string> seen;
    QObject::connect(session.get(), &KGDisplaySenderSession::objectWillChange,
                     [&] { seen.push_back(session->receiverIP()); });
    session->setReceiverIP("169.254.10.2");
    EXPECT_EQ(seen, std::vector<std::string>{"127.0.0.1"});
}

TEST_F(SessionObservers, SleepLockAndWakeSignalsStampTheSession) {
    auto hooks = std::make_shared<RecordingCaptureHooks>();
    auto session = makeSession(KGDisplaySenderLanguage::english, &clock);
    session->setCaptureHooks(hooks);
    const auto& c = session->capture();

    // A lock stamps the screens asleep but leaves the displays on; unlocking runs the wake work.
    deliver(Event::screenLocked);
    EXPECT_EQ(c.qelScreensAsleepAt, clock.uptimeSeconds());
    EXPECT_FALSE(c.qelDisplaysAsleep);
    deliver(Event::screenUnlocked);
    EXPECT_EQ(hooks->count("screensWoke"), 1u);

    clock.advance(std::chrono::seconds(10));
    deliver(Event::willSleep);
    const double sleptAt = clock.uptimeSeconds();
    EXPECT_TRUE(c.qelDisplaysAsleep);
    EXPECT_EQ(c.qelSleepStartedAt, sleptAt);
    clock.advance(std::chrono::seconds(5));
    deliver(Event::screensDidSleep); // already asleep: the first stamp stays
    EXPECT_EQ(c.qelSleepStartedAt, sleptAt);
    EXPECT_EQ(c.qelScreensAsleepAt, clock.uptimeSeconds());

    session->capture().qelDirectRetriedAfterWake = true;
    session->capture().qelFirstFrameWaitsAsleep = 2;
    clock.advance(std::chrono::seconds(5));
    deliver(Event::didWake);
    EXPECT_FALSE(c.qelDisplaysAsleep);
    EXPECT_EQ(c.qelWokeAt, clock.uptimeSeconds());
    EXPECT_FALSE(c.qelDirectRetriedAfterWake);
    EXPECT_EQ(c.qelFirstFrameWaitsAsleep, 0);
    EXPECT_EQ(hooks->count("screensWoke"), 1u);

    deliver(Event::screensaverStarted);
    EXPECT_FALSE(c.qelDisplaysAsleep);
    deliver(Event::screensaverStopped);
    deliver(Event::screensDidWake);
    EXPECT_EQ(hooks->count("screensWoke"), 3u);

    // Signals after the session is gone find nothing.
    session.reset();
    deliver(Event::screensDidWake);
    EXPECT_EQ(hooks->count("screensWoke"), 3u);
}

TEST_F(SessionObservers, VerboseModeLogsASnapshotAtOnceAndEveryMinute) {
    auto snapshots = [&] { return log->count(log->plainLines(), "Lumivane: stream snapshot "); };
    auto session = std::make_unique<KGDisplaySenderSession>(KGDisplaySenderLanguage::english, false, false,
                                                            true, true, true, environment(&clock));
    EXPECT_TRUE(session->hasVerboseLoggingTimer());
    EXPECT_EQ(snapshots(), 1u);
    EXPECT_EQ(log->plainLines().back(),
              "Lumivane: stream snapshot streaming=no fps=0 virtualID=0 online=no pendingPackets=0 "
              "inFlightEncode=0 ptsSeq=0 captured=0 droppedPacing=0 droppedPre=0 droppedPost=0");
    clock.advance(std::chrono::seconds(60));
    clock.advance(std::chrono::seconds(60));
    EXPECT_EQ(snapshots(), 3u);

    session->setVerboseDisplayLogging(true); // a restart logs at once
    EXPECT_EQ(snapshots(), 4u);
    session->setVerboseDisplayLogging(false);
    session->setVerboseDisplayLogging(false);
    EXPECT_FALSE(session->hasVerboseLoggingTimer());
    session->logStreamSnapshot();
    clock.advance(std::chrono::seconds(120));
    EXPECT_EQ(snapshots(), 4u);
}

TEST_F(SessionObservers, TheFrameRateIsTheFramesSentInTheLastSecond) {
    auto hooks = std::make_shared<RecordingCaptureHooks>();
    auto session = makeSession(KGDisplaySenderLanguage::english, &clock);
    session->setCaptureHooks(hooks);
    hooks->frames = 100;
    session->startFPSTimer();
    hooks->frames = 130;
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(session->liveMetrics().senderFPS(), 30);
    hooks->frames = 190;
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(session->liveMetrics().senderFPS(), 60);
    // A new pipeline starts the count afresh.
    hooks->frames = 5;
    session->startFPSTimer();
    hooks->frames = 20;
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(session->liveMetrics().senderFPS(), 15);
    session->stop(std::nullopt, false, KGDisplaySenderSession::kReasonInternalStop);
    EXPECT_EQ(session->liveMetrics().senderFPS(), 0);
    clock.advance(std::chrono::seconds(3));
    EXPECT_EQ(session->liveMetrics().senderFPS(), 0);
}
