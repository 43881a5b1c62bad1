// The X backend of the event stand-in on a private Xvfb: what XTest posts arrives as real
// presses, the pointer moves and is read back, the listen-only tap sees moves and knows our own,
// XFixes names the pointer's shape, and spaces are the window manager's desktops.
#include "platform/linux/XcbEventSystem.h"
#include "FakeDesktopManager.h"
#include "XTestWatcher.h"
#include "platform/MacKeyCodes.h"
#include "testing/XvfbServer.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <condition_variable>
#include <mutex>

using namespace lumivane;
using namespace std::chrono_literals;
using Press = testkit::XTestWatcher::Press;

namespace {

class XcbEvents : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb.start(1280, 800));
        events = std::make_unique<XcbEventSystem>(xvfb.display());
        ASSERT_TRUE(events->connected());
        watcher = std::make_unique<testkit::XTestWatcher>(xvfb.display());
        ASSERT_TRUE(watcher->ready());
    }

    testkit::XvfbServer xvfb;
    std::unique_ptr<XcbEventSystem> events;
    std::unique_ptr<testkit::XTestWatcher> watcher;
};

uint8_t x(uint16_t mac) {
    return *MacKeyCodes::xKeyCode(mac);
}

} // namespace

TEST_F(XcbEvents, WarpsAndMovesThePointerAndReadsItBack) {
    events->warpPointer({100, 200});
    EXPECT_EQ(events->pointerLocation(), (EventPoint{100, 200}));
    ASSERT_TRUE(events->postMouse({MouseEventType::mouseMoved, {640, 400}}));
    EXPECT_EQ(events->pointerLocation(), (EventPoint{640, 400}));
    EXPECT_EQ(events->activeDisplayBounds(), (std::vector<EventRect>{{0, 0, 1280, 800}}));
}

TEST_F(XcbEvents, ButtonsWheelsAndKeysArriveAsPresses) {
    MouseEvent down{MouseEventType::rightMouseDown, {50, 60}, MouseButton::right};
    ASSERT_TRUE(events->postMouse(down));
    EXPECT_TRUE(watcher->buttonMask() & XCB_BUTTON_MASK_3);
    ASSERT_TRUE(events->postMouse({MouseEventType::rightMouseUp, {50, 60}, MouseButton::right}));
    ASSERT_TRUE(events->postScroll({-2, 1}));
    ASSERT_TRUE(events->postKey({12, true}));
    EXPECT_TRUE(watcher->keyHeld(x(12)));
    ASSERT_TRUE(events->postKey({12, false}));
    EXPECT_FALSE(watcher->keyHeld(x(12)));
    EXPECT_FALSE(events->postKey({63, true})) << "Fn has no X key";

    const std::vector<Press> expected = {
        {true, true, 3},      {true, false, 3},                                         // right button
        {true, true, 5},      {true, false, 5},      {true, true, 5}, {true, false, 5}, // two lines down
        {true, true, 6},      {true, false, 6},                                         // one column left
        {false, true, x(12)}, {false, false, x(12)},
    };
    EXPECT_EQ(watcher->presses(expected.size()), expected);
    EXPECT_EQ(events->pointerLocation(), (EventPoint{50, 60}));
}

TEST_F(XcbEvents, ATypedShortcutHoldsItsModifiersAroundTheKeyAndLeavesNothingHeld) {
    ASSERT_EQ(events->typeShortcut(12, 8 | 1), std::nullopt);
    const std::vector<Press> expected = {
        {false, true, x(59)},  {false, true, x(55)},  {false, true, x(12)},
        {false, false, x(12)}, {false, false, x(55)}, {false, false, x(59)},
    };
    EXPECT_EQ(watcher->presses(expected.size()), expected);
    for (uint16_t key : {59, 55, 12})
        EXPECT_FALSE(watcher->keyHeld(x(key)));
    EXPECT_TRUE(events->typeShortcut(63, 0)) << "an unknown key is an error";
}

TEST_F(XcbEvents, TheTapSeesMovesAndTellsOurOwnApart) {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<PointerTapEvent> seen;
    auto tap = events->listenToPointer([&](const PointerTapEvent& e) {
        std::lock_guard lock(mutex);
        seen.push_back(e);
        changed.notify_all();
    });
    ASSERT_TRUE(tap);
    ASSERT_TRUE(events->postMouse({MouseEventType::mouseMoved, {300, 310}}));
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return !seen.empty(); }));
    EXPECT_EQ(seen.back().location, (EventPoint{300, 310}));
    EXPECT_TRUE(seen.back().injected);
    lock.unlock();
    tap.reset(); // returns once the tap's thread has ended
}

TEST_F(XcbEvents, ThePointersPictureAndNameComeFromXFixes) {
    ASSERT_TRUE(watcher->wearCursor(152, "xterm"));
    events->warpPointer({400, 400});
    std::optional<CursorPicture> picture;
    for (int i = 0; i < 100 && !(picture && picture->name == "xterm"); ++i) {
        picture = events->currentCursor();
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->name, "xterm");
    EXPECT_GT(picture->width, 0);
    EXPECT_EQ(picture->bgra.size(), size_t(picture->width) * picture->height * 4);
}

TEST_F(XcbEvents, SpacesAreTheWindowManagersDesktopsWithoutWrapping) {
    using Outcome = EventSystem::SpaceSwitch;
    using Seen = testkit::FakeDesktopManager::Seen;
    EXPECT_EQ(events->switchSpace(1), Outcome::unsupported) << "no window manager yet";

    struct Case {
        uint32_t desktops, current;
        int direction;
        Outcome outcome;
    };
    const Case cases[] = {
        {4, 1, 1, Outcome::requested},   {4, 1, -1, Outcome::requested}, {4, 3, 1, Outcome::atEdge},
        {4, 0, -1, Outcome::atEdge},     {1, 0, 1, Outcome::atEdge},     {1, 0, -1, Outcome::atEdge},
        {0, 0, 1, Outcome::unsupported},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.desktops) + " desktops, on " + std::to_string(c.current) +
                     ", direction " + std::to_string(c.direction));
        testkit::FakeDesktopManager manager(xvfb.display(), c.desktops, c.current);
        ASSERT_TRUE(manager.ready());
        EXPECT_EQ(events->switchSpace(c.direction), c.outcome);
        if (c.outcome == Outcome::requested) {
            const uint32_t wanted = c.current + c.direction;
            EXPECT_EQ(manager.seen(1), (std::vector<Seen>{{Seen::Kind::desktopRequest, wanted}}));
            EXPECT_EQ(manager.currentDesktop(), wanted);
        } else {
            EXPECT_TRUE(manager.seen(1, 300ms).empty());
        }
    }

    testkit::FakeDesktopManager gone(xvfb.display(), 4, 1);
    ASSERT_TRUE(gone.ready());
    gone.quit();
    EXPECT_EQ(events->switchSpace(1), Outcome::unsupported) << "the root's properties outlived the manager";
}
