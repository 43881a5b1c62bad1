// The relay's decisions on a fake event feed and the fake clock.
#include "RelayTestKit.h"

#include "input/KGInputRelayCore.h"
#include "platform/sim/FakeClock.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace lumivane;
using namespace lumivane::testkit;
using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

namespace {

class RelayCore : public ::testing::Test {
protected:
    void arm(KGInputGestureMode mode = KGInputGestureMode::native) { core.arm(log.handlers(mode)); }
    bool feed(const InputFeedEvent& event) { return core.feed(event); }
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
    InputFeedEvent wheel;
    wheel.type = InputFeedEvent::Type::scroll;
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

// Every up pairs with an earlier down of the same log, and nothing is left down at the end.
std::vector<std::string> unmatched(const Lines& lines) {
    std::multiset<std::string> down;
    std::vector<std::string> faults;
    for (const std::string& line : lines) {
        const auto at = line.find("Down");
        const auto up = line.find("Up");
        if (at != std::string::npos) down.insert(line.substr(0, at) + "|" + line.substr(at + 4));
        if (up == std::string::npos) continue;
        auto found = down.find(line.substr(0, up) + "|" + line.substr(up + 2));
        if (found == down.end())
            faults.push_back("unmatched " + line);
        else
            down.erase(found);
    }
    for (const std::string& held : down)
        faults.push_back("still down " + held);
    return faults;
}

TEST_F(RelayCore, WhatIsHeldIsReleasedOnTheOldTargetAndNeverLiftedOnTheNewOne) {
    struct Held {
        const char* name;
        std::function<void()> press, lift;
        Lines pressed;
    };
    const EventPoint leftEdge{1, 300};
    const std::vector<Held> helds{
        {"button", [&] { feed(buttonEvent(1, true)); }, [&] { feed(buttonEvent(1, false)); }, {"leftDown"}},
        {"letter", [&] { feed(keyEvent(0, true)); }, [&] { feed(keyEvent(0, false)); }, {"keyDown 0"}},
        {"modifier",
         [&] { feed(keyEvent(56, true, kShift)); },
         [&] { feed(keyEvent(56, false)); },
         {"keyDown 56"}},
        {"drag",
         [&] {
             feed(buttonEvent(3, true));
             feed(motionEvent(-5, 0));
         },
         [&] { feed(buttonEvent(3, false)); },
         {"rightDown", "rightDrag -5,0"}},
    };
    enum class Action { stop, switchByKeys, switchAtEdge, lock };
    const std::map<Action, const char*> actions{{Action::stop, "stop"},
                                                {Action::switchByKeys, "Control+Alt+Right"},
                                                {Action::switchAtEdge, "edge push"},
                                                {Action::lock, "lock"}};
    for (const Held& held : helds)
        for (const auto& [action, actionName] : actions) {
            SCOPED_TRACE(std::string(held.name) + " held, then " + actionName);
            RelayLog oldTarget, newTarget;
            auto handlers = oldTarget.handlers(KGInputGestureMode::relayToSlave);
            handlers.switchHandler = [&](int) {
                oldTarget.lines.push_back("switch");
                core.arm(newTarget.handlers(KGInputGestureMode::relayToSlave)); // what the service does
            };
            core.setLocked(false);
            core.arm(handlers);
            clock.advance(1s);
            held.press();
            switch (action) {
            case Action::stop:
                core.disarm();
                break;
            case Action::switchByKeys:
                feed(keyEvent(59, true, kControl));
                feed(keyEvent(58, true, kControl | kAlt));
                EXPECT_TRUE(feed(keyEvent(124, true, kControl | kAlt, true)));
                feed(keyEvent(124, false, kControl | kAlt, true));
                feed(keyEvent(58, false, kControl));
                feed(keyEvent(59, false));
                break;
            case Action::switchAtEdge:
                EXPECT_TRUE(feed(motionEvent(-5, 0, leftEdge, true)));
                break;
            case Action::lock:
                core.setLocked(true);
                break;
            }
            held.lift();
            core.setLocked(false);
            feed(motionEvent(1, 0));
            EXPECT_EQ(unmatched(oldTarget.lines), Lines{}) << testing::PrintToString(oldTarget.lines);
            EXPECT_EQ(unmatched(newTarget.lines), Lines{}) << testing::PrintToString(newTarget.lines);
            const Lines before(oldTarget.lines.begin(),
                               oldTarget.lines.begin() + std::ptrdiff_t(held.pressed.size()));
            EXPECT_EQ(before, held.pressed);
            const bool switched = action == Action::switchByKeys || action == Action::switchAtEdge;
            EXPECT_EQ(newTarget.lines, switched ? Lines{"move 1,0"} : Lines{});
            if (switched) {
                EXPECT_EQ(oldTarget.lines.back(), "switch");
            }
        }
}

TEST_F(RelayCore, ReleasesGoButtonsFirstThenKeysThenModifiers) {
    arm();
    feed(keyEvent(59, true, kControl));
    feed(keyEvent(0, true, kControl));
    feed(buttonEvent(1, true));
    feed(buttonEvent(2, true));
    take();
    core.disarm();
    EXPECT_EQ(take(), (Lines{"leftUp", "otherUp", "keyUp 0", "keyUp 59"}));
}

TEST_F(RelayCore, AnUpWhoseDownWasNotRelayedIsDropped) {
    arm();
    feed(keyEvent(0, false));
    feed(keyEvent(59, false));
    feed(buttonEvent(3, false));
    EXPECT_EQ(take(), Lines{});
    // The lock lifts the held key at once; its key-up, arriving while locked, adds nothing.
    feed(keyEvent(0, true));
    core.setLocked(true);
    feed(keyEvent(0, false));
    EXPECT_EQ(take(), (Lines{"keyDown 0", "keyUp 0"}));
}

} // namespace
