// Placing the extended display and mirroring, with their 2 s of retries and the recovery tasks.
#include "session/KGDisplayArrangement.h"

#include "DisplayTestKit.h"
#include "testing/EventLoop.h"

using namespace lumivane;
using namespace std::chrono_literals;
using Fault = MemoryDisplaySystem::Fault;

namespace {

struct Arranger : testkit::DisplayWorld {
    DisplayID main = displays->addPhysicalDisplay({{2560, 1440, 5120, 2880, 60}});
    std::unique_ptr<VirtualDisplay> v = makeVirtual();
    DisplayID id = v->displayID();
    KGDisplayArranger arranger{displays, clock};
    testkit::FakeDisplaySession session;
    bool sessionAlive = true;
    KGDisplaySessionHostRef host = [this]() -> KGDisplaySessionHost* {
        return sessionAlive ? &session : nullptr;
    };

    Arranger() { session.display = id; }

    std::unique_ptr<VirtualDisplay> makeVirtual() {
        VirtualDisplayDescriptor d;
        d.maxPixelsWide = 1920;
        d.maxPixelsHigh = 1080;
        auto display = displays->createVirtualDisplay(d);
        display->applySettings({false, {*VirtualDisplayMode::make(1920, 1080, 60)}});
        return display;
    }
    // Runs an arrangement to its end, the clock moving while it waits between attempts.
    bool finished(QCoro::Task<bool> task) {
        const auto result = testkit::finishOnFakeClock(std::move(task), clock);
        EXPECT_TRUE(result) << "the arrangement never ended";
        return result.value_or(false);
    }
    void mirror() {
        DisplayError error = 0;
        auto config = displays->beginConfiguration(&error);
        config->configureMirror(id, main);
        config->complete(DisplayConfigureOption::forSession);
    }
};

} // namespace

TEST_F(Arranger, TheExtendedDisplayGoesRightOfMainOrToItsSavedPlace) {
    displays->setOrigin(main, 100, 50);
    mirror();
    ASSERT_TRUE(finished(arranger.configureExtendedDesktop(id, std::nullopt)));
    EXPECT_FALSE(displays->isInMirrorSet(id));
    EXPECT_EQ(displays->bounds(main).x, 0);
    EXPECT_EQ(displays->bounds(id), (DisplayRect{2560, 0, 1920, 1080}));

    ASSERT_TRUE(
        finished(arranger.configureExtendedDesktop(id, SavedExtendedDisplayArrangement{-1920, 0, true})));
    EXPECT_EQ(displays->bounds(id), (DisplayRect{-1920, 0, 1920, 1080}));
    ASSERT_TRUE(
        finished(arranger.configureExtendedDesktop(id, SavedExtendedDisplayArrangement{0, -1080, false})));
    EXPECT_EQ(displays->bounds(id), (DisplayRect{0, -1080, 1920, 1080}));
    EXPECT_TRUE(lines("Lumivane: failed").empty());
}

TEST_F(Arranger, FailedStepsAreLoggedAndRetriedUntilTheDeadline) {
    displays->failNext(Fault::complete, -1, 1004);
    const Nanos start = clock.uptime();
    // Never completed, but out of every mirror set: placed as far as it matters.
    EXPECT_TRUE(finished(arranger.configureExtendedDesktop(id, std::nullopt)));
    EXPECT_EQ(clock.uptime() - start, 2s);
    const auto failures = lines("CGCompleteDisplayConfiguration failed");
    ASSERT_EQ(failures.size(), 20u);
    EXPECT_EQ(failures[0],
              "Lumivane: CGCompleteDisplayConfiguration failed while forcing extended desktop for " +
                  std::to_string(id) + " (result=1004)");

    displays->failNext(Fault::complete, 0);
    displays->failNext(Fault::mirror, 1, 1001);
    EXPECT_TRUE(finished(arranger.configureExtendedDesktop(id, std::nullopt)));
    EXPECT_EQ(lines("detach mirror set"),
              (std::vector<std::string>{
                  "Lumivane: failed to detach mirror set for extended desktop (main=1001 virtual=0)"}));
    displays->failNext(Fault::origin, 1, 1007);
    EXPECT_TRUE(
        finished(arranger.configureExtendedDesktop(id, SavedExtendedDisplayArrangement{-5, 7, false})));
    EXPECT_EQ(lines("failed to position"),
              (std::vector<std::string>{
                  "Lumivane: failed to position displays for extended desktop (main=1007 virtual=" +
                  std::to_string(id) + " targetX=-5 targetY=7 result=0)"}));

    displays->failNext(Fault::begin);
    EXPECT_FALSE(finished(arranger.configureExtendedDesktop(id, std::nullopt)));
}

// The arranger waits between attempts on the clock it was given and never moves it: only the test
// does, and the main loop runs meanwhile.
TEST_F(Arranger, TheRetriesWaitForTheClockToMove) {
    displays->failNext(Fault::complete, -1, 1004);
    const Nanos start = clock.uptime();
    std::optional<bool> placed;
    auto task = testkit::storeResult(arranger.configureExtendedDesktop(id, std::nullopt), placed);
    EXPECT_EQ(clock.uptime(), start);
    EXPECT_FALSE(placed);
    EXPECT_EQ(lines("CGCompleteDisplayConfiguration failed").size(), 1u);
    bool mainLoopRan = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { mainLoopRan = true; }, Qt::QueuedConnection);
    deliverPosted();
    EXPECT_TRUE(mainLoopRan);

    clock.advance(100ms);
    EXPECT_EQ(lines("CGCompleteDisplayConfiguration failed").size(), 2u);
    clock.advance(1900ms);
    EXPECT_EQ(placed, std::optional<bool>(true));
    EXPECT_EQ(clock.uptime() - start, 2s);
}

TEST_F(Arranger, TheMirrorIsRetriedForTwoSecondsThenGivenUp) {
    displays->failNext(Fault::complete, 3);
    ASSERT_TRUE(finished(arranger.configureDesktopMirror(id)));
    EXPECT_EQ(displays->mirrorsDisplay(id), main);
    EXPECT_EQ(displays->captureDisplayName(id), displays->captureDisplayName(main));

    displays->failNext(Fault::mirror, -1);
    const Nanos start = clock.uptime();
    EXPECT_FALSE(finished(arranger.configureDesktopMirror(id)));
    EXPECT_EQ(clock.uptime() - start, 2s);
    displays->failNext(Fault::begin);
    EXPECT_FALSE(finished(arranger.configureDesktopMirror(id)));
}

TEST_F(Arranger, ExtendedRecoveryStopsAtTheFirstSuccessOrAfterTwelveAttempts) {
    mirror();
    auto ok = KGDisplayArranger::runExtendedDesktopRecovery(arranger, host, id);
    clock.advance(500ms);
    EXPECT_EQ(
        lines("recovery attempt"),
        (std::vector<std::string>{"Lumivane: extended desktop recovery attempt 1 for " + std::to_string(id) +
                                  " configured=1 state=state of " + std::to_string(id)}));
    EXPECT_EQ(session.stateText, "state of " + std::to_string(id));

    displays->failNext(Fault::begin, -1);
    auto failing = KGDisplayArranger::runExtendedDesktopRecovery(arranger, host, id);
    clock.advance(60s);
    const auto attempts = lines("recovery attempt");
    ASSERT_EQ(attempts.size(), 13u);
    EXPECT_NE(attempts.back().find("attempt 12 for"), std::string::npos);
    EXPECT_NE(attempts.back().find("configured=0"), std::string::npos);
}

TEST_F(Arranger, RecoveryEndsWhenTheSessionMovesOn) {
    displays->failNext(Fault::begin, -1);
    auto task = KGDisplayArranger::runExtendedDesktopRecovery(arranger, host, id);
    clock.advance(1s);
    EXPECT_EQ(lines("recovery attempt").size(), 2u);
    session.display = 99; // another virtual display now
    clock.advance(10s);
    EXPECT_EQ(lines("recovery attempt").size(), 2u);

    session.display = id;
    session.source = KGDisplayCaptureSource::desktopMirror;
    auto other = KGDisplayArranger::runExtendedDesktopRecovery(arranger, host, id);
    sessionAlive = false;
    auto gone = KGDisplayArranger::runDesktopMirrorRecovery(arranger, host, id);
    clock.advance(10s);
    EXPECT_EQ(lines("recovery attempt").size(), 2u);

    // The session (and the arranger it owned) may go while the task sleeps.
    sessionAlive = true;
    session.source = KGDisplayCaptureSource::extendedDesktop;
    std::optional<QCoro::Task<>> orphan;
    {
        KGDisplayArranger owned{displays, clock};
        orphan.emplace(KGDisplayArranger::runExtendedDesktopRecovery(owned, host, id));
    }
    clock.advance(600ms);
    EXPECT_EQ(lines("recovery attempt").size(), 3u);
    sessionAlive = false;
    clock.advance(10s);
    EXPECT_EQ(lines("recovery attempt").size(), 3u);
}

// A capture's stop ends its placement retries at once, not after their wait: a program that ends
// meanwhile leaves none asleep behind it.
TEST_F(Arranger, ARecoveryAskedToStopEndsWithoutWaitingOutItsSleep) {
    displays->failNext(Fault::begin, -1);
    for (auto run :
         {&KGDisplayArranger::runExtendedDesktopRecovery, &KGDisplayArranger::runDesktopMirrorRecovery}) {
        std::stop_source stop;
        auto task = run(arranger, host, id, stop.get_token());
        stop.request_stop();
        EXPECT_TRUE(testkit::spinUntil([&] { return task.isReady(); }));
        clock.advance(10s);
    }
    EXPECT_TRUE(lines("recovery attempt").empty());
}

TEST_F(Arranger, MirrorRecoveryOfAMirroredDisplayOnlyRefreshesTheStateLine) {
    session.source = KGDisplayCaptureSource::desktopMirror;
    mirror();
    auto task = KGDisplayArranger::runDesktopMirrorRecovery(arranger, host, id);
    clock.advance(10s);
    EXPECT_TRUE(lines("recovery attempt").empty());
    EXPECT_EQ(session.stateRefreshes, 1);

    DisplayError error = 0;
    auto config = displays->beginConfiguration(&error);
    config->configureMirror(main, kNullDirectDisplay);
    config->complete(DisplayConfigureOption::forSession);
    auto again = KGDisplayArranger::runDesktopMirrorRecovery(arranger, host, id);
    clock.advance(500ms);
    EXPECT_EQ(
        lines("desktop mirror recovery attempt"),
        (std::vector<std::string>{"Lumivane: desktop mirror recovery attempt 1 for " + std::to_string(id) +
                                  " configured=1 state=state of " + std::to_string(id)}));
    EXPECT_TRUE(displays->isInMirrorSet(id));
}
