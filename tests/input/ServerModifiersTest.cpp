// Why the bridge changes no event on X11: a modifier the session presses with XTest is part of
// the server's keyboard state, so a click made meanwhile by anyone carries it.
#include "XClient.h"
#include "XDisplayMain.h"

#include "input/KGLocalPointerModifierBridge.h"
#include "platform/linux/XcbEventSystem.h"
#include "platform/sim/GrantedPermissions.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

using namespace lumivane;
using namespace lumivane::testkit;

TEST(ServerModifiers, AClickWhileTheSessionHoldsControlCarriesControl) {
    XClient watcher(testDisplay());
    XClient mouse(testDisplay()); // a second client: this computer's own mouse
    XcbEventSystem session(testDisplay());
    ASSERT_TRUE(watcher.connected() && mouse.connected() && session.connected());
    watcher.openWindow(0, 400, 400, 300);
    mouse.warp(100, 500);

    KGLocalPointerModifierBridge::Parts parts;
    parts.permissions = std::make_shared<GrantedPermissions>();
    parts.log = [](std::string) {};
    KGLocalPointerModifierBridge bridge(parts);

    ASSERT_TRUE(session.postKey({59, true}));
    bridge.update(EventFlags::control);
    mouse.button(1, true);
    mouse.button(1, false);
    ASSERT_TRUE(session.postKey({59, false}));
    bridge.update(0);
    mouse.button(1, true);
    mouse.button(1, false);

    auto states = watcher.buttonPressStates(2);
    ASSERT_EQ(states.size(), 2u);
    EXPECT_TRUE(states[0] & XCB_MOD_MASK_CONTROL);
    EXPECT_FALSE(states[1] & XCB_MOD_MASK_CONTROL);
    EXPECT_FALSE(bridge.active());
}
