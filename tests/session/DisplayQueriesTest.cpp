// The display waits and rules of the display set-up: the preset's forced mode, the online and
// capture-service waits, the headless and no-physical-display rules, the screen under a point.
#include "session/KGDisplayQueries.h"

#include "DisplayTestKit.h"

using namespace lumivane;
using namespace std::chrono_literals;

namespace {
struct DisplayQueries : testkit::DisplayWorld {};
} // namespace

TEST(VirtualDisplayModeOverride, FollowsThePresetTable) {
    using P = KGDisplayCapturePreset;
    using S = KGDisplayCaptureSource;
    using M = std::optional<KGVirtualDisplayModeSize>;
    const struct {
        P preset;
        bool match;
        S source;
        M expected;
    } cases[] = {
        {P::smooth1440p60, true, S::extendedDesktop, KGVirtualDisplayModeSize{1280, 720, true}},
        {P::standard1440p, true, S::extendedDesktop, KGVirtualDisplayModeSize{1280, 720, true}},
        {P::smooth1440p60, true, S::desktopMirror, std::nullopt},
        {P::smooth1440p60, false, S::extendedDesktop, std::nullopt},
        {P::smooth1080p60, false, S::desktopMirror, KGVirtualDisplayModeSize{1920, 1080, false}},
        {P::standard1080p, true, S::extendedDesktop, KGVirtualDisplayModeSize{1920, 1080, false}},
        {P::smooth1800p60, true, S::extendedDesktop, KGVirtualDisplayModeSize{1600, 900, true}},
        {P::crisp2160p60, true, S::extendedDesktop, KGVirtualDisplayModeSize{1920, 1080, true}},
        {P::retina4k60, true, S::extendedDesktop, KGVirtualDisplayModeSize{2048, 1152, true}},
        {P::native45k60, true, S::extendedDesktop, KGVirtualDisplayModeSize{2240, 1260, true}},
        {P::native5k, true, S::extendedDesktop, KGVirtualDisplayModeSize{2560, 1440, true}},
        {P::native5k60Experimental, true, S::extendedDesktop, KGVirtualDisplayModeSize{2560, 1440, true}},
        {P::native5k60Experimental, true, S::desktopMirror, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(virtualDisplayModeOverride(c.preset, c.match, c.source), c.expected) << rawValue(c.preset);
}

TEST(DisplayRules, NoPhysicalDisplayHeadlessAndOnlyDisplay) {
    EXPECT_TRUE(qelNoPhysicalDisplay({}, {}));
    EXPECT_TRUE(qelNoPhysicalDisplay({7}, {7}));
    EXPECT_TRUE(qelNoPhysicalDisplay({0, 7}, {7}));
    EXPECT_FALSE(qelNoPhysicalDisplay({7, 1}, {7}));

    EXPECT_TRUE(shouldUseHeadlessVirtualDisplay(7, 7, {7}));
    EXPECT_TRUE(shouldUseHeadlessVirtualDisplay(7, 7, {7, 0}));
    EXPECT_FALSE(shouldUseHeadlessVirtualDisplay(7, 7, {7, 1}));
    EXPECT_FALSE(shouldUseHeadlessVirtualDisplay(7, 1, {7}));
    EXPECT_FALSE(shouldUseHeadlessVirtualDisplay(0, 0, {0}));
    EXPECT_FALSE(shouldUseHeadlessVirtualDisplay(7, 7, {1}));

    EXPECT_TRUE(qelOnlyDisplayOnline(7, {7, 0, 7}));
    EXPECT_FALSE(qelOnlyDisplayOnline(7, {7, 1}));
    EXPECT_FALSE(qelOnlyDisplayOnline(7, {}));
}

TEST_F(DisplayQueries, APointOnASharedEdgeBelongsToTheDisplayOnItsRight) {
    const DisplayID left = displays->addPhysicalDisplay({{1920, 1080, 1920, 1080, 60}});
    const DisplayID right = displays->addPhysicalDisplay({{1280, 800, 1280, 800, 60}});
    EXPECT_EQ(activeDisplayBounds(*displays),
              (std::vector<DisplayRect>{displays->bounds(left), displays->bounds(right)}));
    EXPECT_EQ(screenFrame(*displays, {1920, 10}), displays->bounds(right));
    EXPECT_EQ(screenFrame(*displays, {1919.5, 10}), displays->bounds(left));
    EXPECT_EQ(screenFrame(*displays, {0, 0}), displays->bounds(left));
    EXPECT_EQ(screenFrame(*displays, {100, 1080}), std::nullopt);
    EXPECT_EQ(screenFrame(*displays, {5000, 10}), std::nullopt);
}

namespace {
QCoro::Task<> recordOnline(std::shared_ptr<DisplaySystem> displays, Clock& clock, DisplayID id,
                           std::optional<bool>& result) {
    result = co_await waitForOnlineDisplay(std::move(displays), clock, id);
}
QCoro::Task<> recordLookup(DisplayID target, std::set<DisplayID> baseline, ShareableDisplayFetch fetch,
                           std::shared_ptr<DisplaySystem> displays, Clock& clock,
                           std::optional<DisplayLookupResult>& result) {
    result = co_await waitForVirtualDisplay(target, std::move(baseline), std::move(fetch),
                                            std::move(displays), clock);
}
} // namespace

TEST_F(DisplayQueries, TheOnlineWaitLooksAtOnceThenAfterEachOfTwentyPauses) {
    const DisplayID main = displays->addPhysicalDisplay({{1920, 1080, 1920, 1080, 60}});
    std::optional<bool> result;
    auto now = recordOnline(displays, clock, main, result);
    EXPECT_EQ(result, true); // no pause

    displays->setVirtualOnlineDelay(350ms);
    VirtualDisplayDescriptor d;
    d.maxPixelsWide = 1920;
    d.maxPixelsHigh = 1080;
    auto v = displays->createVirtualDisplay(d);
    v->applySettings({false, {*VirtualDisplayMode::make(1920, 1080, 60)}});
    result.reset();
    auto later = recordOnline(displays, clock, v->displayID(), result);
    clock.advance(300ms);
    EXPECT_FALSE(result);
    clock.advance(100ms); // the fourth pause ends at 400 ms
    EXPECT_EQ(result, true);

    result.reset();
    auto never = recordOnline(displays, clock, 99, result);
    clock.advance(1900ms);
    EXPECT_FALSE(result);
    clock.advance(100ms);
    EXPECT_EQ(result, false);
}

TEST_F(DisplayQueries, TheCaptureServiceWaitAcceptsTheTargetOrANewDisplay) {
    std::optional<DisplayLookupResult> result;
    auto target = recordLookup(
        5, {1},
        [] {
            return ShareableDisplays{{1, 5}, {}};
        },
        displays, clock, result);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->display, 5u);

    result.reset();
    auto fresh = recordLookup(
        5, {1},
        [] {
            return ShareableDisplays{{1, 9}, {}};
        },
        displays, clock, result);
    EXPECT_EQ(result->display, 9u);

    result.reset();
    auto failed = recordLookup(
        5, {1},
        [] {
            return ShareableDisplays{{}, "permission denied"};
        },
        displays, clock, result);
    EXPECT_EQ(result->display, std::nullopt);
    ASSERT_TRUE(result->error);
    EXPECT_EQ(result->error->kind, DisplayLookupError::Kind::fetchFailed);
    EXPECT_EQ(result->error->description(), "permission denied");

    // Eventually offered: the wait keeps looking every 250 ms.
    int looks = 0;
    result.reset();
    auto slow = recordLookup(
        5, {1},
        [&] {
            return ++looks < 3 ? ShareableDisplays{{1}, {}} : ShareableDisplays{{1, 5}, {}};
        },
        displays, clock, result);
    clock.advance(500ms);
    EXPECT_EQ(result->display, 5u);
}

TEST_F(DisplayQueries, AfterEightyFruitlessLooksTheDetailsListEverything) {
    displays->addPhysicalDisplay({{1920, 1080, 1920, 1080, 60}});
    int looks = 0;
    std::optional<DisplayLookupResult> result;
    auto task = recordLookup(
        12, {3, 1},
        [&] {
            ++looks;
            return ShareableDisplays{{3, 1}, {}};
        },
        displays, clock, result);
    clock.advance(19750ms);
    EXPECT_FALSE(result);
    clock.advance(250ms);
    ASSERT_TRUE(result);
    EXPECT_EQ(looks, 80);
    ASSERT_TRUE(result->error);
    EXPECT_EQ(result->error->kind, DisplayLookupError::Kind::notFound);
    EXPECT_EQ(result->error->description(),
              "no virtual SCDisplay available (target=12, baseline=[1, 3], available=[1, 3], online=[1])");
    EXPECT_EQ(fetchShareableDisplayIDs([] {
                  return ShareableDisplays{{4, 2}, {}};
              }),
              (std::set<DisplayID>{2, 4}));
    EXPECT_TRUE(fetchShareableDisplayIDs([] { return ShareableDisplays{{4}, "failed"}; }).empty());
}
