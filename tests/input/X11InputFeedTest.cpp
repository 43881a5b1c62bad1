// The relay's X11 feed on a private X server, with a window of this program and one of another
// client: each physical event gives one record, by keyboard focus or by the window under the
// pointer.
#include "RelayTestKit.h"
#include "XClient.h"
#include "XDisplayMain.h"

#include "input/KGInputRelayController.h"
#include "platform/linux/X11InputFeed.h"
#include "platform/linux/XcbEventSystem.h"
#include "platform/sim/SimPowerAssertions.h"
#include "platform/sim/SimPowerEvents.h"
#include "testing/EventLoop.h"

#include <QGuiApplication>
#include <QWheelEvent>
#include <QWindow>
#include <gtest/gtest.h>

using namespace lumivane;
using namespace lumivane::testkit;
using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

namespace {

constexpr uint8_t kXKeyA = 38; // the wire's key code 0

class X11Feed : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(other.connected());
        own.setGeometry(0, 0, 400, 300);
        own.show();
        ASSERT_TRUE(spinUntil([&] { return own.isExposed(); }));
        otherWindow = other.openWindow(600, 0, 400, 300);
    }

    void startRelay(bool relaySyntheticInput) {
        X11InputFeed::Options options;
        options.relaySyntheticInput = relaySyntheticInput;
        options.events = std::make_shared<XcbEventSystem>(testDisplay());
        auto feed = std::make_unique<X11InputFeed>(options);
        tapping = [raw = feed.get()] { return raw->tapping(); };
        KGInputRelayController::Parts parts;
        parts.feed = std::move(feed);
        parts.assertions = std::make_shared<SimPowerAssertions>();
        parts.powerEvents = std::make_shared<SimPowerEvents>();
        relay = std::make_unique<KGInputRelayController>(std::move(parts));
        relay->arm(log.handlers(KGInputGestureMode::native));
        ASSERT_TRUE(tapping());
    }

    void focusOwn(bool ownWindow) {
        other.focus(ownWindow ? uint32_t(own.winId()) : otherWindow);
        ASSERT_TRUE(spinUntil([&] { return (QGuiApplication::focusWindow() == &own) == ownWindow; }));
    }

    // The lines once `count` arrived, after a pause in which a second copy would have come.
    Lines settle(size_t count) {
        spinUntil([&] { return log.lines.size() >= count; });
        spinFor(400ms);
        return std::exchange(log.lines, {});
    }

    QWindow own;
    XClient other{testDisplay()};
    uint32_t otherWindow = 0;
    std::function<bool()> tapping;
    // Outlives the relay, whose last stop still releases what is held.
    RelayLog log;
    std::unique_ptr<KGInputRelayController> relay;
};

TEST_F(X11Feed, OneKeyAndOneMoveGiveOneRecordEachWhicheverWindowHasThem) {
    startRelay(true);
    for (bool ownWindow : {true, false}) {
        SCOPED_TRACE(ownWindow ? "this program's window" : "another client's window");
        focusOwn(ownWindow);
        other.key(kXKeyA, true);
        other.key(kXKeyA, false);
        EXPECT_EQ(settle(2), (Lines{"keyDown 0", "keyUp 0"}));

        other.warp(ownWindow ? 200 : 800, 150);
        settle(0);
        other.moveBy(7, -3);
        EXPECT_EQ(settle(1), Lines{"move 7,-3"});
        other.button(1, true);
        other.button(1, false);
        EXPECT_EQ(settle(2), (Lines{"leftDown", "leftUp"}));
        other.button(4, true);
        other.button(4, false);
        EXPECT_EQ(settle(1), Lines{"scroll 0,1"});
    }
}

TEST_F(X11Feed, ProgramsPostingThroughXTestAreNotRelayedFromOtherWindows) {
    startRelay(false);
    focusOwn(false);
    other.warp(800, 150);
    other.key(kXKeyA, true);
    other.key(kXKeyA, false);
    other.moveBy(5, 5);
    EXPECT_EQ(settle(0), Lines{});
}

TEST_F(X11Feed, TheLocalPathSwallowsWhatItWithholds) {
    startRelay(true);
    int ownKeys = 0;
    struct Counter : QObject {
        int* count;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (watched->isWindowType() && event->type() == QEvent::KeyPress) ++*count;
            return false;
        }
    } counter;
    counter.count = &ownKeys;
    own.installEventFilter(&counter);
    focusOwn(true);
    // Super+F2 stays on this computer and is swallowed; a plain A reaches the window and the relay.
    other.key(133, true); // Super_L
    other.key(68, true);  // F2
    other.key(68, false);
    other.key(133, false);
    other.key(kXKeyA, true);
    other.key(kXKeyA, false);
    EXPECT_EQ(settle(4), (Lines{"keyDown 55", "keyUp 55", "keyDown 0", "keyUp 0"}));
    EXPECT_EQ(ownKeys, 2); // Super and A
}

TEST_F(X11Feed, AButtonHeldWhenTheRelayStopsIsReleasedOnTheReceiverAndItsLaterUpIsNotSent) {
    startRelay(true);
    focusOwn(false);
    other.warp(800, 150);
    settle(0);
    other.button(1, true);
    EXPECT_EQ(settle(1), Lines{"leftDown"});
    relay->stop();
    EXPECT_EQ(std::exchange(log.lines, {}), Lines{"leftUp"});
    other.button(1, false);
    EXPECT_EQ(settle(0), Lines{});

    // Armed again while the button is down: its up was never sent down to this target.
    relay->arm(log.handlers(KGInputGestureMode::native));
    other.button(3, true);
    EXPECT_EQ(settle(1), Lines{"rightDown"});
    relay->arm(log.handlers(KGInputGestureMode::native));
    EXPECT_EQ(std::exchange(log.lines, {}), Lines{"rightUp"});
    other.button(3, false);
    other.moveBy(2, 0);
    EXPECT_EQ(settle(1), Lines{"move 2,0"});
}

TEST_F(X11Feed, FineWheelStepsOverThisProgramsWindowAddUpToClicks) {
    startRelay(true);
    auto wheel = [&](QPoint angle) {
        QWheelEvent event(QPointF(20, 20), QPointF(20, 20), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&own, &event);
    };
    struct Case {
        const char* name;
        std::vector<QPoint> steps;
        Lines lines;
    };
    for (const Case& c : {
             Case{"eight touchpad steps", std::vector<QPoint>(8, QPoint(0, 15)), {"scroll 0,1"}},
             Case{"seven are not yet a click", std::vector<QPoint>(7, QPoint(0, -15)), {}},
             Case{"the eighth is", {QPoint(0, -15)}, {"scroll 0,-1"}},
             Case{"turning back drops what was kept",
                  {QPoint(-90, 0), QPoint(60, 0), QPoint(60, 0)},
                  {"scroll 1,0"}},
             Case{"whole clicks at once", {QPoint(0, 240)}, {"scroll 0,2"}},
         }) {
        SCOPED_TRACE(c.name);
        for (QPoint step : c.steps)
            wheel(step);
        EXPECT_EQ(std::exchange(log.lines, {}), c.lines);
    }
}

} // namespace
