// Virtual displays as spare outputs of an Xorg dummy server: a real output with a CRTC that the
// pointer enters and windows move to, given back exactly; and what killed runs left, removed
// before the backend is chosen.
#include "platform/linux/RandrOutputDisplaySystem.h"
#include "TestDisplayDescriptor.h"
#include "platform/UserDefaultsStores.h"
#include "platform/linux/CvtMode.h"
#include "platform/linux/DisplayBackendChoice.h"
#include "platform/linux/RandrOutputs.h"
#include "platform/linux/RandrOwnership.h"

#include "SpareOutputDesktop.h"
#include "testing/ClientWindow.h"
#include "testing/Eventually.h"
#include "testing/MissingPart.h"
#include "testing/WindowManager.h"
#include "testing/XorgDummyServer.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

using namespace lumivane;
using namespace lumivane::testkit;

namespace {

struct OnXorg : ::testing::Test {
    XorgDummyServer server;
    MemoryUserDefaults defaults;

    void SetUp() override {
        if (!XorgDummyServer::installed())
            SKIP_MISSING_PART() << "no Xorg with the dummy driver (scripts/setup)";
        ASSERT_TRUE(server.start(1280, 800));
    }
    std::string display() const { return server.display(); }
};

bool inside(const ScreenRect& area, std::pair<int, int> point) {
    return point.first >= area.x && point.first < area.x + area.width && point.second >= area.y &&
           point.second < area.y + area.height;
}

} // namespace

TEST(CvtMode, ReducedBlankingTimingsAreTheStandardsAndStayInRange) {
    // The standard's own example values for 1280x800 at 60 Hz and 1920x1080 at 60 Hz.
    EXPECT_EQ(cvtReducedBlanking(1280, 800, 60),
              (CvtTiming{1280, 800, 1328, 1360, 1440, 803, 809, 823, 71000000}));
    EXPECT_EQ(cvtReducedBlanking(1920, 1080, 60),
              (CvtTiming{1920, 1080, 1968, 2000, 2080, 1083, 1088, 1111, 138500000}));
    EXPECT_NEAR(cvtReducedBlanking(2560, 1440, 120)->refreshRate(), 120, 1);
    // An 8K mode at a rate the dot clock's 32 bits cannot carry is slowed, not wrapped.
    const auto fast = cvtReducedBlanking(7680, 4320, 240);
    ASSERT_TRUE(fast);
    EXPECT_LT(fast->refreshRate(), 240);
    EXPECT_GT(fast->refreshRate(), 60);
    EXPECT_FALSE(cvtReducedBlanking(0, 1080, 60));
    EXPECT_FALSE(cvtReducedBlanking(9000, 1080, 60));
    EXPECT_EQ(cvtReducedBlanking(1366, 768, 60)->width, 1366);
}

TEST_F(OnXorg, TheReceiversDisplayIsAnOutputThePointerAndWindowsEnterAndStopGivesItAllBack) {
    const std::string before = screenResources(display());
    ::setenv("DISPLAY", display().c_str(), 1);
    ::setenv("XAUTHORITY", server.authorityFile().c_str(), 1);
    TiedProcess windowManager;
    ASSERT_TRUE(startWindowManager(windowManager, display()));

    auto displays = std::make_shared<RandrOutputDisplaySystem>(display(), &defaults);
    ASSERT_TRUE(displays->usable());
    EXPECT_EQ(displays->virtualDisplayReach(), VirtualDisplayReach::pointerEnters);
    auto v = displays->createVirtualDisplay(displayDescriptor(1920, 1080));
    ASSERT_TRUE(v && v->applySettings({false, {*VirtualDisplayMode::make(1920, 1080, 60)}}));
    EXPECT_EQ(displays->bounds(v->displayID()), (DisplayRect{1280, 0, 1920, 1080}));
    EXPECT_EQ(displays->outputOf(v->displayID()), "DUMMY1");
    EXPECT_EQ(screenSize(display()), (std::pair{3200, 1080}));
    const ScreenRect area{1280, 0, 1920, 1080};
    EXPECT_EQ(shownAreas(display()).back(), area);
    EXPECT_EQ(displays->captureDisplayName(v->displayID()), display() + "@1920x1080+1280+0");

    // The pointer crosses the shared edge and stays on the receiver's display.
    EXPECT_EQ(movePointer(display(), 1000, 400), (std::pair{1000, 400}));
    EXPECT_EQ(movePointer(display(), 2400, 700), (std::pair{2400, 700}));

    // A window moved there is shown there.
    testkit::ClientWindow window(display(), 100, 100, 400, 300);
    ASSERT_TRUE(eventually([&] { return window.viewable(); }));
    window.moveTo(1500, 200);
    ASSERT_TRUE(eventually([&] { return inside(area, window.middle()); })) << window.middle().first;
    EXPECT_TRUE(window.viewable());

    // Stop: the window comes to the main screen first, then everything is as it was.
    v.reset();
    EXPECT_TRUE(inside({0, 0, 1280, 800}, window.middle())) << window.middle().first;
    EXPECT_EQ(screenResources(display()), before);
    EXPECT_TRUE(ownModes(display()).empty());
    EXPECT_TRUE(
        RandrOwnership(RandrScreen(display()).connection(), RandrScreen(display()).root()).items().empty());
    EXPECT_EQ(movePointer(display(), 2400, 700).first, 1279);
    stopWindowManager(windowManager);
}

TEST_F(OnXorg, TheProgramsEndPutsTheScreenBackThoughADisplayIsLeft) {
    const std::string before = screenResources(display());
    auto displays = std::make_shared<RandrOutputDisplaySystem>(display(), &defaults);
    auto v = displays->createVirtualDisplay(displayDescriptor(1920, 1080));
    ASSERT_TRUE(v && v->applySettings({false,
                                       {*VirtualDisplayMode::make(1920, 1080, 60),
                                        *VirtualDisplayMode::make(1600, 900, 60)}}));
    // A new mode size makes a new mode; the old one goes.
    ASSERT_EQ(displays->setDisplayMode(v->displayID(), {1600, 900, 1600, 900, 60}), display_error::success);
    EXPECT_EQ(ownModes(display()).size(), 1u);
    EXPECT_EQ(shownAreas(display()).back(), (ScreenRect{1280, 0, 1600, 900}));
    displays.reset();
    v.reset();
    EXPECT_EQ(screenResources(display()), before);
}

// The person puts the receiver's display left of the main one themselves (xrandr --left-of, as
// "Arrange Displays…" advises): the program reads back where it is, and its end puts the
// person's screen back as it was, their windows on it, however the outputs lie.
TEST_F(OnXorg, WhereThePersonMovesTheReceiversOutputIsReadBackAndTheEndPutsTheirScreenBack) {
    const std::string before = screenResources(display());
    ::setenv("DISPLAY", display().c_str(), 1);
    ::setenv("XAUTHORITY", server.authorityFile().c_str(), 1);
    TiedProcess windowManager;
    ASSERT_TRUE(startWindowManager(windowManager, display()));
    auto displays = std::make_shared<RandrOutputDisplaySystem>(display(), &defaults);
    std::vector<std::pair<DisplayID, uint32_t>> announced;
    displays->addReconfigurationCallback([&](DisplayID id, uint32_t flags) {
        announced.push_back({id, flags});
    });
    auto v = displays->createVirtualDisplay(displayDescriptor(1920, 1080));
    ASSERT_TRUE(v && v->applySettings({false, {*VirtualDisplayMode::make(1920, 1080, 60)}}));
    const DisplayID main = displays->mainDisplay();
    testkit::ClientWindow onMain(display(), 100, 100, 400, 300);
    ASSERT_TRUE(eventually([&] { return onMain.viewable(); }));

    {
        RandrScreen screen(display());
        const RandrOutputs outputs(screen);
        ASSERT_EQ(outputs.moveOutput("DUMMY1", 0, 0), "");
        ASSERT_EQ(outputs.moveOutput("DUMMY0", 1920, 0), "");
    }
    // The window stays at its place on the X screen, which the receiver's display shows now; the
    // person puts another one on the main display where it is now.
    testkit::ClientWindow movedThere(display(), 1920 + 300, 200, 400, 300);
    ASSERT_TRUE(eventually([&] { return movedThere.viewable(); }));
    ASSERT_TRUE(windowManagerCaughtUp());
    const int movedLeft = movedThere.left();
    ASSERT_GE(movedLeft, 1920);

    announced.clear();
    displays->refreshArrangement();
    EXPECT_EQ(displays->bounds(v->displayID()), (DisplayRect{-1920, 0, 1920, 1080}));
    EXPECT_EQ(displays->bounds(main), (DisplayRect{0, 0, 1280, 800}));
    EXPECT_EQ(displays->captureDisplayName(v->displayID()), display() + "@1920x1080+0+0");
    ASSERT_FALSE(announced.empty());
    EXPECT_EQ(announced.back().first, v->displayID());
    EXPECT_TRUE(announced.back().second & kDisplayMovedFlag);

    // Stop: the main output back in the corner, the screen back to its size, both windows on it.
    v.reset();
    EXPECT_EQ(screenResources(display()), before);
    EXPECT_TRUE(inside({0, 0, 1280, 800}, onMain.middle())) << onMain.middle().first;
    EXPECT_EQ(movedThere.left(), movedLeft - 1920);
    stopWindowManager(windowManager);
}

namespace {

enum class Left { deadOutput, deadOutputLeftOfMain, deadMonitor, liveOutput, zombieOutput, none };
struct RecoveryCase {
    Left left;
    bool room;
    DisplayBackend chosen;
};

} // namespace

TEST_F(OnXorg, RecoveryRemovesWhatDeadRunsLeftKeepsALiveOnesAndThenChooses) {
    const std::string clean = screenResources(display());
    // "No room": the run left the screen too wide to grow by a 1080p display.
    constexpr int kNoRoom = 32000, kRoom = 3200;
    const RecoveryCase cases[] = {
        {Left::deadOutput, true, DisplayBackend::randrOutputs},
        {Left::deadOutput, false, DisplayBackend::randrOutputs},
        // The person had put it left of the main output: that goes back to the corner.
        {Left::deadOutputLeftOfMain, true, DisplayBackend::randrOutputs},
        {Left::deadMonitor, true, DisplayBackend::randrOutputs},
        {Left::deadMonitor, false, DisplayBackend::randrOutputs},
        {Left::liveOutput, true, DisplayBackend::randrOutputs},
        {Left::liveOutput, false, DisplayBackend::xvfb},
        // Ended, and not yet reaped by its parent: as dead as a run that is gone.
        {Left::zombieOutput, true, DisplayBackend::randrOutputs},
        {Left::none, true, DisplayBackend::randrOutputs},
        {Left::none, false, DisplayBackend::xvfb},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "left " << int(c.left) << (c.room ? " with room" : " without room"));
        const int grown = c.room ? kRoom : kNoRoom;
        pid_t live = -1, zombie = -1;
        switch (c.left) {
        case Left::deadOutput:
            leaveOutput(display(), {deadPid(), 1}, grown);
            break;
        case Left::deadOutputLeftOfMain: {
            leaveOutput(display(), {deadPid(), 1}, grown);
            RandrScreen screen(display());
            ASSERT_EQ(RandrOutputs(screen).moveOutput("DUMMY1", 0, 0), "");
            ASSERT_EQ(RandrOutputs(screen).moveOutput("DUMMY0", 1920, 0), "");
            break;
        }
        case Left::deadMonitor:
            leaveMonitor(display(), {deadPid(), 1}, grown);
            break;
        case Left::liveOutput:
            live = ::fork();
            if (live == 0) {
                ::pause();
                ::_exit(0);
            }
            leaveOutput(display(), RandrOwner::of(live), grown);
            break;
        case Left::zombieOutput: {
            int gate[2];
            ASSERT_EQ(::pipe(gate), 0);
            zombie = ::fork();
            if (zombie == 0) {
                ::close(gate[1]);
                char end;
                (void)!::read(gate[0], &end, 1);
                ::_exit(0);
            }
            ::close(gate[0]);
            const RandrOwner owner = RandrOwner::of(zombie);
            ASSERT_TRUE(owner.alive());
            leaveOutput(display(), owner, grown);
            // It ends when the gate closes; waiting without reaping leaves it a zombie.
            ::close(gate[1]);
            siginfo_t ended{};
            ASSERT_EQ(::waitid(P_PID, id_t(zombie), &ended, WEXITED | WNOWAIT), 0);
            EXPECT_FALSE(owner.alive());
            break;
        }
        case Left::none:
            RandrScreen(display()).setSize({grown, 800, 339, 212});
            break;
        }
        EXPECT_EQ(chooseDisplayBackend("", display()), c.chosen);
        if (zombie > 0) ::waitpid(zombie, nullptr, 0);
        if (c.left == Left::liveOutput) {
            EXPECT_EQ(ownModes(display()).size(), 1u);
            EXPECT_EQ(screenSize(display()).first, grown);
            ::kill(live, SIGKILL);
            ::waitpid(live, nullptr, 0);
            // Once it is gone, the next start takes its output back.
            chooseDisplayBackend("", display());
        }
        if (c.left != Left::none) {
            EXPECT_TRUE(ownModes(display()).empty());
            EXPECT_TRUE(ownMonitors(display()).empty());
            EXPECT_EQ(screenResources(display()), clean);
        }
        RandrScreen(display()).setSize({1280, 800, 339, 212});
    }
}
