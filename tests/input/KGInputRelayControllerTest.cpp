// The controller over a fake feed: its activity, stopping, and the lock guard fed by the
// power events.
#include "RelayTestKit.h"

#include "input/KGInputRelayController.h"
#include "platform/sim/FakeClock.h"
#include "platform/sim/SimPowerAssertions.h"
#include "platform/sim/SimPowerEvents.h"
#include "testing/EventLoop.h"

#include <gtest/gtest.h>

using namespace lumivane;
using namespace lumivane::testkit;
using Lines = std::vector<std::string>;

namespace {

// A feed the test pushes events into, as the X11 feed would from its filter and its tap.
class FakeFeed final : public InputFeed {
public:
    struct Shared {
        Sink sink;
        int starts = 0;
        int stops = 0;
    };
    explicit FakeFeed(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    void start(Sink sink) override {
        shared_->sink = std::move(sink);
        ++shared_->starts;
    }
    void stop() override {
        if (shared_->sink) ++shared_->stops;
        shared_->sink = nullptr;
    }

private:
    std::shared_ptr<Shared> shared_;
};

class RelayController : public ::testing::Test {
protected:
    RelayController() {
        KGInputRelayController::Parts parts;
        parts.feed = std::make_unique<FakeFeed>(feed);
        parts.assertions = assertions;
        parts.powerEvents = power;
        parts.clock = &clock;
        controller = std::make_unique<KGInputRelayController>(std::move(parts));
    }
    bool push(const InputFeedEvent& event) { return feed->sink && feed->sink(event); }
    void start(KGInputGestureMode mode = KGInputGestureMode::native) { controller->arm(log.handlers(mode)); }

    FakeClock clock;
    std::shared_ptr<FakeFeed::Shared> feed = std::make_shared<FakeFeed::Shared>();
    std::shared_ptr<SimPowerAssertions> assertions = std::make_shared<SimPowerAssertions>();
    std::shared_ptr<SimPowerEvents> power = std::make_shared<SimPowerEvents>();
    // Outlives the controller, whose last stop still releases what is held.
    RelayLog log;
    std::unique_ptr<KGInputRelayController> controller;
};

TEST_F(RelayController, StartHoldsOneActivityAndStopEndsIt) {
    start();
    start(); // a start after a start
    ASSERT_EQ(assertions->held.size(), 1u);
    ASSERT_EQ(assertions->begun.size(), 2u);
    EXPECT_EQ(assertions->begun.back().reason, "Lumivane Input Dockstation active");
    EXPECT_TRUE(assertions->begun.back().preventDisplaySleep);
    EXPECT_EQ(feed->starts, 2);
    push(keyEvent(0, true));
    EXPECT_EQ(log.lines, Lines{"keyDown 0"});

    controller->stop();
    controller->stop();
    EXPECT_TRUE(assertions->held.empty());
    EXPECT_EQ(feed->stops, 2);
    EXPECT_FALSE(controller->running());
    EXPECT_FALSE(push(keyEvent(0, true)));
    EXPECT_EQ(log.lines, (Lines{"keyDown 0", "keyUp 0"})); // the held key released once
}

TEST_F(RelayController, TheStopHotKeyStopsThroughTheServicesDeactivation) {
    KGInputRelayPort::Handlers handlers = log.handlers(KGInputGestureMode::native);
    handlers.deactivateHandler = [this] {
        log.lines.push_back("deactivate");
        controller->stop(); // what the service does when the role goes off
    };
    controller->arm(handlers);
    push(keyEvent(59, true, EventFlags::control));
    EXPECT_TRUE(
        push(keyEvent(40, true, EventFlags::control | EventFlags::option | EventFlags::command, true)));
    EXPECT_EQ(log.lines, (Lines{"keyDown 59", "deactivate", "keyUp 59"}));
    EXPECT_TRUE(assertions->held.empty());
}

TEST_F(RelayController, ALockedSessionOrARunningScreensaverSilencesTheRelay) {
    power->deliver(PowerEvents::Event::screenLocked); // before the start: still counts
    start();
    ASSERT_TRUE(spinUntil([&] { return controller->core().locked(); }));
    push(keyEvent(0, true));
    power->deliver(PowerEvents::Event::screenUnlocked);
    ASSERT_TRUE(spinUntil([&] { return !controller->core().locked(); }));
    push(keyEvent(1, true));
    power->deliver(PowerEvents::Event::screensaverStarted);
    ASSERT_TRUE(spinUntil([&] { return controller->core().locked(); }));
    push(keyEvent(2, true));
    power->deliver(PowerEvents::Event::screensaverStopped);
    ASSERT_TRUE(spinUntil([&] { return !controller->core().locked(); }));
    push(keyEvent(3, true));
    EXPECT_EQ(log.lines, (Lines{"keyDown 1", "keyUp 1", "keyDown 3"})); // the lock releases
}

} // namespace
