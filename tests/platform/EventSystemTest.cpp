// The key code table and the recording fake the session's tests stand on.
#include "platform/MacKeyCodes.h"
#include "platform/sim/RecordingEventSystem.h"

#include <gtest/gtest.h>

#include <set>

using namespace lumivane;

TEST(MacKeyCodes, MapsKeysByPositionBothWays) {
    struct Case {
        uint16_t mac;
        uint8_t x;
    };
    // A, Q, Return, Space, Command, Shift, Option, Control, right Command, F1, left arrow, F2,
    // brightness up (XF86MonBrightnessUp) and down
    for (auto c : {Case{0, 38}, Case{12, 24}, Case{36, 36}, Case{49, 65}, Case{55, 133}, Case{56, 50},
                   Case{58, 64}, Case{59, 37}, Case{54, 134}, Case{122, 67}, Case{123, 113}, Case{120, 68},
                   Case{144, 233}, Case{145, 232}}) {
        EXPECT_EQ(MacKeyCodes::xKeyCode(c.mac), c.x) << c.mac;
        EXPECT_EQ(MacKeyCodes::macKeyCode(c.x), c.mac) << c.mac;
    }
    std::set<uint8_t> seen;
    for (uint16_t mac = 0; mac < 128; ++mac)
        if (auto xk = MacKeyCodes::xKeyCode(mac)) {
            EXPECT_TRUE(seen.insert(*xk).second) << "two Mac keys on X key " << int(*xk);
            EXPECT_EQ(MacKeyCodes::macKeyCode(*xk), mac);
        }
    EXPECT_FALSE(MacKeyCodes::xKeyCode(63)); // Fn
    EXPECT_FALSE(MacKeyCodes::xKeyCode(500));
}

TEST(RecordingEventSystem, RecordsInOrderAndMovesItsPointer) {
    RecordingEventSystem events;
    events.setPointer(EventPoint{1, 2});
    events.warpPointer({10, 10});
    events.postMouse({MouseEventType::mouseMoved, {20, 30}});
    events.postKey({4, true});
    EXPECT_EQ(events.pointerLocation(), (EventPoint{20, 30}));
    auto posted = events.take();
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(std::get<RecordingEventSystem::Warp>(posted[0]).to, (EventPoint{10, 10}));
    EXPECT_TRUE(events.posted().empty());

    int taps = 0;
    {
        auto tap = events.listenToPointer([&](const PointerTapEvent&) { ++taps; });
        events.tap({});
        EXPECT_TRUE(events.tapOpen());
    }
    events.tap({});
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(events.tapOpen());
}
