// The extended and mirrored desktops arranged on RandR monitors of a desktop's own X screen: the
// arranger's moves become the monitor's place on the screen.
#include "session/KGDisplayArrangement.h"

#include "platform/UserDefaultsStores.h"
#include "platform/linux/RandrMonitorDisplaySystem.h"
#include "platform/sim/FakeClock.h"
#include "platform/sim/MemoryUnifiedLog.h"

#include "../platform/GrowableDesktop.h"
#include "DisplayTestKit.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace lumivane;
using namespace std::chrono_literals;

namespace {

struct ArrangedOnRandr : ::testing::Test {
    testkit::GrowableDesktop desktop;
    MemoryUserDefaults defaults;
    FakeClock clock;
    std::shared_ptr<MemoryUnifiedLog> log = std::make_shared<MemoryUnifiedLog>();
    std::shared_ptr<RandrMonitorDisplaySystem> displays;
    std::unique_ptr<VirtualDisplay> v;
    DisplayID main = kNullDirectDisplay, id = kNullDirectDisplay;

    void SetUp() override {
        UnifiedLog::setShared(log);
        ASSERT_TRUE(desktop.start(1280, 800));
        displays = std::make_shared<RandrMonitorDisplaySystem>(desktop.display(), &defaults);
        VirtualDisplayDescriptor d;
        d.name = "Lumivane";
        d.maxPixelsWide = 1280;
        d.maxPixelsHigh = 800;
        v = displays->createVirtualDisplay(d);
        ASSERT_TRUE(v && v->applySettings({false, {*VirtualDisplayMode::make(1280, 800, 60)}}));
        main = displays->mainDisplay();
        id = v->displayID();
    }
    void TearDown() override { UnifiedLog::setShared(nullptr); }

    // Runs an arrangement to its end, the clock moving while it waits between attempts.
    bool finished(QCoro::Task<bool> task) {
        const auto result = testkit::finishOnFakeClock(std::move(task), clock);
        EXPECT_TRUE(result) << "the arrangement never ended";
        return result.value_or(false);
    }

    ScreenRect monitor() const {
        const auto own = desktop.ownMonitors();
        return own.size() == 1 ? own.front().area : ScreenRect{};
    }
    size_t lines(const std::string& part) const {
        size_t n = 0;
        for (const auto& e : log->all())
            n += e.message.find(part) != std::string::npos;
        return n;
    }
};

} // namespace

TEST_F(ArrangedOnRandr, TheExtendedDisplayGoesRightOfMainOrToItsSavedPlace) {
    KGDisplayArranger arranger(displays, clock);
    ASSERT_TRUE(finished(arranger.configureDesktopMirror(id)));
    ASSERT_TRUE(finished(arranger.configureExtendedDesktop(id, std::nullopt)));
    EXPECT_FALSE(displays->isInMirrorSet(id));
    EXPECT_EQ(displays->bounds(id), (DisplayRect{1280, 0, 1280, 800}));
    EXPECT_EQ(monitor(), (ScreenRect{1280, 0, 1280, 800}));
    EXPECT_EQ(desktop.size(), (std::pair{2560, 800}));

    ASSERT_TRUE(
        finished(arranger.configureExtendedDesktop(id, SavedExtendedDisplayArrangement{0, 800, true})));
    EXPECT_EQ(displays->bounds(id), (DisplayRect{0, 800, 1280, 800}));
    EXPECT_EQ(monitor(), (ScreenRect{0, 800, 1280, 800}));
    EXPECT_EQ(desktop.size(), (std::pair{1280, 1600}));
    EXPECT_EQ(lines("failed"), 0u);

    // Left of the main output: the desktop's output moves right to make room.
    ASSERT_TRUE(
        finished(arranger.configureExtendedDesktop(id, SavedExtendedDisplayArrangement{-1280, 0, true})));
    EXPECT_EQ(displays->bounds(id), (DisplayRect{-1280, 0, 1280, 800}));
    EXPECT_EQ(monitor(), (ScreenRect{0, 0, 1280, 800}));
    EXPECT_EQ(RandrScreen(desktop.display()).outputs().front().area, (ScreenRect{1280, 0, 1280, 800}));
    EXPECT_EQ(lines("failed"), 0u);
}

TEST_F(ArrangedOnRandr, TheMirrorLaysTheMonitorOverMainAndCapturesItsArea) {
    KGDisplayArranger arranger(displays, clock);
    ASSERT_TRUE(finished(arranger.configureDesktopMirror(id)));
    EXPECT_EQ(displays->mirrorsDisplay(id), main);
    EXPECT_EQ(displays->captureDisplayName(id), displays->captureDisplayName(main));
    EXPECT_EQ(monitor(), (ScreenRect{0, 0, 1280, 800}));
    EXPECT_EQ(desktop.size(), (std::pair{1280, 800}));

    // Gone with the display: screen and monitors as before, the mirror set emptied.
    v.reset();
    EXPECT_TRUE(desktop.ownMonitors().empty());
    EXPECT_FALSE(displays->isInMirrorSet(main));
    EXPECT_FALSE(defaults.contains(RandrMonitorDisplaySystem::kFormerScreenKey));
}
