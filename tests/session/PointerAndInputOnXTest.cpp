// The pointer and input paths on a real X display against the test receiver: input events the
// receiver sends move the real pointer and click; a pointer moved with XTest reaches the receiver
// as cursor packets; a change of the pointer's shape sends its picture.
#include "../platform/XTestWatcher.h"
#include "SecuredReceiverLink.h"
#include "platform/MainThread.h"
#include "platform/linux/XcbEventSystem.h"
#include "session/KGInputInjector.h"
#include "session/KGPointerRelay.h"
#include "testing/EventLoop.h"
#include "testing/XvfbServer.h"

#include <gtest/gtest.h>

using namespace lumivane;
using namespace std::chrono_literals;

namespace {

class OnX : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb.start(1280, 800));
        events = std::make_shared<XcbEventSystem>(xvfb.display());
        ASSERT_TRUE(events->connected());
        watcher = std::make_unique<testkit::XTestWatcher>(xvfb.display());
        ASSERT_TRUE(watcher->ready());
    }

    testkit::XvfbServer xvfb;
    std::shared_ptr<XcbEventSystem> events;
    std::unique_ptr<testkit::XTestWatcher> watcher;
};

} // namespace

TEST_F(OnX, InputFromTheReceiverMovesTheRealPointerAndClicks) {
    testreceiver::TestReceiverOptions options;
    for (auto kind : {"move", "leftDown", "leftUp"}) {
        KGMonitorInputEvent event;
        event.kind = kind;
        if (event.kind == "move") {
            event.dx = 40;
            event.dy = -30;
        }
        options.script.inputEvents.push_back(event);
    }
    std::unique_ptr<KGInputInjector> injector;
    int applied = 0;
    sessiontest::SecuredReceiverLink secured(
        options, [&](KGMonitorPacketType type, const std::vector<uint8_t>& payload) {
            if (type != KGMonitorPacketType::inputEvent) return;
            runOnMain([&, payload] {
                if (auto event = KGMonitorInputEvent::decode(payload))
                    injector->applyIncomingInputEvent(*event, payload);
                ++applied;
            });
        });
    KGInputInjector::Host host;
    host.role = [] { return KGInputControlRole::receiverMaster; };
    host.linkSecure = [] { return true; };
    host.note = [](const std::string&) {};
    injector = std::make_unique<KGInputInjector>(host, events);
    events->warpPointer({600, 400});
    ASSERT_TRUE(secured.connect());
    ASSERT_TRUE(testkit::spinUntil([&] { return applied == 3; }));
    EXPECT_EQ(events->pointerLocation(), (EventPoint{640, 370}));
    using Press = testkit::XTestWatcher::Press;
    EXPECT_EQ(watcher->presses(2), (std::vector<Press>{{true, true, 1}, {true, false, 1}}));
}

TEST_F(OnX, APointerMovedWithXTestAndANewShapeReachTheReceiver) {
    sessiontest::SecuredReceiverLink secured;
    ASSERT_TRUE(secured.connect());
    ASSERT_TRUE(watcher->wearCursor(68, "left_ptr"));
    events->warpPointer({100, 100});

    KGPointerRelay::Host host;
    host.isConnected = [] { return true; };
    host.isStreaming = [] { return true; };
    host.inputRelayActive = [] { return false; };
    host.receiverDrawsPointer = [] { return true; };
    host.largeCursor = [] { return false; };
    host.inputControlRole = [] { return KGInputControlRole::off; };
    host.frameSize = [] { return std::pair<int64_t, int64_t>{2560, 1600}; };
    host.displayBounds = [this](uint32_t) -> std::optional<EventRect> {
        return events->activeDisplayBounds().at(0);
    };
    auto link = secured.link();
    host.sender = [link]() -> KGReceiverPointerSource::SendPacket {
        return [link](std::vector<uint8_t> packet) {
            link->send(std::move(packet), NetContentContext::defaultMessage, true,
                       NetSendCompletion::idempotent());
        };
    };
    KGPointerRelay relay(host, events);
    relay.startCursorUpdates(1);
    auto& receiver = secured.receiver();
    ASSERT_TRUE(
        receiver.waitFor([](const auto& s) { return s.pointerPackets >= 1 && s.pointerImages >= 1; }, 20s));

    const auto before = receiver.summary().pointerPackets;
    for (int i = 1; i <= 5; ++i) {
        ASSERT_TRUE(events->postMouse({MouseEventType::mouseMoved, {100.0 + 50 * i, 100}}));
        std::this_thread::sleep_for(20ms); // moves spread over time, as a hand makes them
    }
    EXPECT_TRUE(receiver.waitFor([&](const auto& s) { return s.pointerPackets >= before + 3; }, 20s));

    const auto pictures = receiver.summary().pointerImages;
    ASSERT_TRUE(watcher->wearCursor(152, "xterm"));
    EXPECT_TRUE(testkit::spinUntil([&] { return receiver.summary().pointerImages > pictures; }));
    EXPECT_EQ(relay.pointerImageID(), receiver.summary().pointerImages);
    relay.stopCursorUpdates();
    EXPECT_EQ(receiver.summary().violationCount, 0u);
}
