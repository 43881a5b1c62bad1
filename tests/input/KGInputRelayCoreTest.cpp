// The relay's decisions on a fake event feed and the fake clock.
#include "RelayTestKit.h"

#include "input/KGInputRelayCore.h"

#include <gtest/gtest.h>

using namespace lumivane;
using namespace lumivane::testkit;
using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

namespace {

class RelayCore : public ::testing::Test {
protected:
    void arm(KGInputGestureMode mode = KGInputGestureMode::native) { core.arm(log.handlers(mode)); }
    bool feed(const KGRelayInput& event) { return core.feed(event); }
    Lines take() { return std::exchange(log.lines, {}); }

    FakeClock clock;
    KGInputRelayCore core{clock};
    RelayLog log;
};

TEST_F(RelayCore, MotionCarriesRawMovementRoundedHalfAwayFromZero) {
    arm();
    struct Case {
        double dx, dy;
        std::string line;
    };
    for (const Case& c :
         {Case{-2.5, 0.49, "move -3,0"}, Case{2.5, -0.5, "move 3,-1"}, Case{0.49, 1.5, "move 0,2"},
          Case{-0.49, -2.49, "move 0,-2"}, Case{120.0, 0, "move 120,0"}}) {
        feed(motionEvent(c.dx, c.dy));
        EXPECT_EQ(take(), Lines{c.line}) << c.dx << "," << c.dy;
    }
}

TEST_F(RelayCore, ButtonsAndTheDragOfTheHeldButton) {
    arm();
    struct Case {
        uint32_t button;
        Lines lines;
    };
    for (const Case& c : {Case{1, {"leftDown", "leftDrag 1,2", "leftUp", "move 1,2"}},
                          Case{3, {"rightDown", "rightDrag 1,2", "rightUp", "move 1,2"}},
                          Case{2, {"otherDown", "otherDrag 1,2", "otherUp", "move 1,2"}},
                          Case{8, {"otherDown", "otherDrag 1,2", "otherUp", "move 1,2"}},
                          Case{9, {"otherDown", "otherDrag 1,2", "otherUp", "move 1,2"}}}) {
        feed(buttonEvent(c.button, true));
        feed(motionEvent(1, 2));
        feed(buttonEvent(c.button, false));
        feed(motionEvent(1, 2));
        EXPECT_EQ(take(), c.lines) << "button " << c.button;
    }
}

TEST_F(RelayCore, WheelButtonsAreOneScrollClickEachAndNothingOnRelease) {
    arm();
    for (uint32_t button : {4u, 5u, 6u, 7u}) {
        feed(buttonEvent(button, true));
        feed(buttonEvent(button, false));
    }
    EXPECT_EQ(take(), (Lines{"scroll 0,1", "scroll 0,-1", "scroll 1,0", "scroll -1,0"}));
    // The local path's wheel, in clicks: halves away from zero, no further scaling.
    KGRelayInput wheel;
    wheel.type = KGRelayInput::Type::scroll;
    wheel.dx = -2.5;
    wheel.dy = 0.49;
    wheel.local = true;
    EXPECT_FALSE(feed(wheel));
    EXPECT_EQ(take(), Lines{"scroll -3,0"});
}

TEST_F(RelayCore, StopHotKeyIsControlAltSuperKWhateverShift) {
    struct Case {
        uint64_t flags;
        bool stops;
    };
    for (bool local : {false, true})
        for (const Case& c :
             {Case{kControl | kAlt | kSuper, true}, Case{kControl | kAlt | kSuper | kShift, true},
              Case{kControl | kAlt | kSuper | kCaps, true}, Case{kControl | kAlt, false},
              Case{kControl | kSuper, false}, Case{kAlt | kSuper, false}}) {
            arm();
            const bool swallowed = feed(keyEvent(40, true, c.flags, local));
            EXPECT_EQ(take(), c.stops ? Lines{"deactivate"} : Lines{"keyDown 40"})
                << c.flags << " local " << local;
            EXPECT_EQ(swallowed, c.stops && local);
        }
}

TEST_F(RelayCore, SuperF2AndSuperBrightnessUpStayOnThisComputer) {
    arm();
    for (uint16_t code : {120, 144}) {
        EXPECT_TRUE(feed(keyEvent(code, true, kSuper, true)));
        EXPECT_TRUE(feed(keyEvent(code, true, kSuper, true))); // repeat
        EXPECT_TRUE(feed(keyEvent(code, true, 0, true)));      // repeat after Super went up
        EXPECT_TRUE(feed(keyEvent(code, false, 0, true)));
        EXPECT_TRUE(core.ownDesktopKeys().held.empty());
    }
    EXPECT_EQ(take(), Lines{});
    feed(keyEvent(120, true, kSuper | kShift));
    feed(keyEvent(120, false, kSuper | kShift));
    feed(keyEvent(120, true));
    feed(keyEvent(120, false));
    feed(keyEvent(120, true, kSuper | kCaps)); // Caps Lock does not count
    EXPECT_EQ(take(), (Lines{"keyDown 120", "keyUp 120", "keyDown 120", "keyUp 120"}));
}

TEST_F(RelayCore, WithheldKeysAreForgottenWhenTheRelayStarts) {
    arm();
    feed(keyEvent(120, true, kSuper));
    core.disarm(); // the key-up comes while stopped and is lost
    arm();
    feed(keyEvent(120, true));
    EXPECT_EQ(take(), Lines{"keyDown 120"});
}

TEST_F(RelayCore, ArrowsSwitchOnlyInRelayToSlave) {
    struct Case {
        KGInputGestureMode mode;
        bool local;
        uint64_t flags;
        Lines lines;
        bool swallowedDown, swallowedUp;
    };
    const auto relay = KGInputGestureMode::relayToSlave, native = KGInputGestureMode::native;
    for (const Case& c : {
             Case{relay, true, kControl | kAlt, {"switch +1"}, true, true},
             Case{relay, false, kControl | kAlt, {"switch +1"}, false, false},
             Case{relay, true, 0, {}, true, true},
             Case{relay, false, 0, {"keyDown 124"}, false, false},
             Case{relay, false, kControl | kAlt | kShift, {"switch +1"}, false, false},
             Case{native, true, kControl | kAlt, {"keyDown 124", "keyUp 124"}, false, false},
             Case{native, false, 0, {"keyDown 124", "keyUp 124"}, false, false},
         }) {
        arm(c.mode);
        EXPECT_EQ(feed(keyEvent(124, true, c.flags, c.local)), c.swallowedDown);
        EXPECT_EQ(feed(keyEvent(124, false, c.flags, c.local)), c.swallowedUp);
        EXPECT_EQ(take(), c.lines) << "local " << c.local << " flags " << c.flags;
    }
    // Every repeat switches again; Left goes back.
    arm(relay);
    feed(keyEvent(123, true, kControl | kAlt));
    feed(keyEvent(123, true, kControl | kAlt));
    EXPECT_EQ(take(), (Lines{"switch -1", "switch -1"}));
}

TEST_F(RelayCore, EdgePushesSwitchAtMostOncePerInterval) {
    arm(KGInputGestureMode::relayToSlave);
    const EventPoint left{1, 300}, right{1278, 300};
    EXPECT_TRUE(feed(motionEvent(-5, 0, left, true)));
    clock.advance(300ms);
    EXPECT_FALSE(feed(motionEvent(-5, 0, left, true)));
    EXPECT_EQ(take(), (Lines{"switch -1", "move -5,0"}));

    clock.advance(500ms);
    EXPECT_TRUE(feed(motionEvent(4, 0, right, true)));
    clock.advance(500ms);
    EXPECT_TRUE(feed(motionEvent(4, 0, right, true)));
    EXPECT_EQ(take(), (Lines{"switch +1", "switch +1"}));

    clock.advance(1s);
    feed(motionEvent(3, 0, left, true));        // at the left edge moving inward
    feed(motionEvent(-3, 0, {3.5, 300}, true)); // not within 2 px
    feed(motionEvent(-3, 0, left, false));      // bound for another program's window
    EXPECT_EQ(take(), (Lines{"move 3,0", "move -3,0", "move -3,0"}));

    arm(KGInputGestureMode::native);
    clock.advance(1s);
    feed(motionEvent(-3, 0, left, true));
    EXPECT_EQ(take(), Lines{"move -3,0"});
}

TEST_F(RelayCore, EveryModifierReleaseIsAKeyUpAndCapsLockFollowsTheLock) {
    arm();
    // Left Shift, then right Shift, then left Shift released while right Shift is still held.
    feed(keyEvent(56, true, kShift));
    feed(keyEvent(60, true, kShift));
    feed(keyEvent(56, false, kShift));
    feed(keyEvent(60, false, 0));
    EXPECT_EQ(take(), (Lines{"keyDown 56", "keyDown 60", "keyUp 56", "keyUp 60"}));

    // Caps Lock: XKB locks on the first press and unlocks on the second release.
    feed(keyEvent(57, true, kCaps));
    feed(keyEvent(57, false, kCaps));
    feed(keyEvent(57, true, kCaps));
    feed(keyEvent(57, false, 0));
    EXPECT_EQ(take(), (Lines{"keyDown 57", "keyUp 57"}));
}

TEST_F(RelayCore, NothingIsRelayedWhileThisComputerIsLocked) {
    arm();
    feed(keyEvent(59, true, kControl));
    core.setLocked(true);
    EXPECT_EQ(take(), (Lines{"keyDown 59", "keyUp 59"})); // the receiver keeps nothing held
    feed(keyEvent(0, true));
    feed(keyEvent(40, true, kControl | kAlt | kSuper));
    feed(motionEvent(1, 1));
    feed(buttonEvent(1, true));
    EXPECT_EQ(take(), Lines{});
    core.setLocked(false);
    feed(keyEvent(0, true));
    EXPECT_EQ(take(), Lines{"keyDown 0"});
}

TEST_F(RelayCore, HeldModifiersAreReleasedOnTheOldTargetBeforeStopOrSwitch) {
    arm(KGInputGestureMode::relayToSlave);
    feed(keyEvent(59, true, kControl));
    feed(keyEvent(58, true, kControl | kAlt));
    feed(keyEvent(124, true, kControl | kAlt, true));
    EXPECT_EQ(take(), (Lines{"keyDown 59", "keyDown 58", "keyUp 58", "keyUp 59", "switch +1"}));

    feed(keyEvent(55, true, kSuper));
    feed(keyEvent(62, true, kSuper | kControl));
    core.disarm();
    EXPECT_EQ(take(), (Lines{"keyDown 55", "keyDown 62", "keyUp 55", "keyUp 62"}));
    core.disarm(); // twice: nothing more
    feed(keyEvent(0, true));
    EXPECT_EQ(take(), Lines{});
}

} // namespace
