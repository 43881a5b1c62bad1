// The local pointer modifier bridge: what it adds to a local click, when it is active, and its
// lines in the input debug log.
#include "RelayTestKit.h"

#include "input/KGLocalPointerModifierBridge.h"
#include "platform/sim/GrantedPermissions.h"
#include "session/KGInputInjector.h"
#include "support/KGInputDebugLog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace lumivane;
using namespace lumivane::testkit;

constexpr uint64_t kCommand = EventFlags::command;

namespace {

TEST(LocalPointerModifiers, AddsTheRemoteFlagsToButtonsAndDragsOnly) {
    EXPECT_EQ(KGLocalPointerModifiers::eventMask(), 0x0E0000DEu);
    KGLocalPointerModifiers modifiers{kCommand};
    struct Case {
        MouseEventType type;
        uint64_t flags;
        int64_t userData;
        bool changed;
        uint64_t after;
    };
    for (const Case& c : {
             Case{MouseEventType::leftMouseDown, 0, 0, true, kCommand},
             Case{MouseEventType::rightMouseDragged, kShift, 0, true, kShift | kCommand},
             Case{MouseEventType::otherMouseUp, 0, 0, true, kCommand},
             Case{MouseEventType::leftMouseDown, kCommand, 0, false, kCommand}, // already there
             Case{MouseEventType::mouseMoved, 0, 0, false, 0},                  // moves never
             Case{MouseEventType::leftMouseDown, 0, KGInputInjector::kOwnInjectionMarker, false, 0},
         }) {
        MouseEvent event;
        event.type = c.type;
        event.flags = c.flags;
        event.userData = c.userData;
        EXPECT_EQ(modifiers.apply(event), c.changed) << uint32_t(c.type);
        EXPECT_EQ(event.flags, c.after) << uint32_t(c.type);
    }
    // Only added, never cleared; flags outside Shift, Control, Option and Command are not added.
    KGLocalPointerModifiers capsOnly{kCaps | 0x800000};
    MouseEvent click{MouseEventType::leftMouseDown};
    click.flags = kShift;
    EXPECT_FALSE(capsOnly.apply(click));
    EXPECT_EQ(click.flags, kShift);
}

class Bridge : public ::testing::Test {
protected:
    KGLocalPointerModifierBridge make(bool detailed = false) {
        KGLocalPointerModifierBridge::Parts parts;
        parts.permissions = permissions;
        parts.log = [this](std::string line) { lines.push_back(std::move(line)); };
        parts.detailed = [detailed] { return detailed; };
        return KGLocalPointerModifierBridge(parts);
    }
    std::shared_ptr<GrantedPermissions> permissions = std::make_shared<GrantedPermissions>();
    std::vector<std::string> lines;
};

TEST_F(Bridge, IsActiveExactlyWhileModifiersAreHeld) {
    auto bridge = make();
    bridge.update(kCommand);
    EXPECT_TRUE(bridge.active());
    bridge.update(kCommand | kShift); // new flags, no second activation
    EXPECT_EQ(bridge.remoteFlags(), kCommand | kShift);
    EXPECT_EQ(lines, std::vector<std::string>{"sender local-pointer modifier bridge active"});
    bridge.update(kCaps); // Caps Lock alone is no modifier to add
    EXPECT_FALSE(bridge.active());
    EXPECT_EQ(bridge.remoteFlags(), 0u);
    bridge.update(kControl);
    EXPECT_TRUE(bridge.active());
    bridge.update(0);
    EXPECT_FALSE(bridge.active());
    EXPECT_EQ(lines.size(), 2u);
}

TEST_F(Bridge, WithoutAccessibilityItSaysSoOnEveryAttempt) {
    permissions->setOverride(Permissions::Kind::accessibility, false);
    auto bridge = make();
    bridge.update(kControl);
    bridge.update(kControl | kShift);
    EXPECT_FALSE(bridge.active());
    permissions->setOverride(Permissions::Kind::accessibility, std::nullopt);
    bridge.update(kControl);
    EXPECT_TRUE(bridge.active());
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "sender local-pointer modifier bridge unavailable; check Accessibility",
                         "sender local-pointer modifier bridge unavailable; check Accessibility",
                         "sender local-pointer modifier bridge active"}));
}

TEST_F(Bridge, OnlyAChangedLeftPressIsLoggedAndOnlyInDetailedMode) {
    for (bool detailed : {false, true}) {
        lines.clear();
        auto bridge = make(detailed);
        bridge.update(kCommand);
        for (auto type : {MouseEventType::leftMouseDown, MouseEventType::rightMouseDown}) {
            MouseEvent event{type};
            bridge.handle(event);
            EXPECT_EQ(event.flags, kCommand);
        }
        MouseEvent already{MouseEventType::leftMouseDown};
        already.flags = kCommand;
        bridge.handle(already);
        std::vector<std::string> expected{"sender local-pointer modifier bridge active"};
        if (detailed) expected.push_back("sender local click with remote modifiers=1048576");
        EXPECT_EQ(lines, expected);
    }
}

TEST(BridgeLog, LinesGoToTheInputDebugLog) {
    KGLocalPointerModifierBridge::Parts parts;
    parts.permissions = std::make_shared<GrantedPermissions>();
    KGLocalPointerModifierBridge bridge(parts);
    bridge.update(kControl);
    KGInputDebugLog::waitUntilWritten();
    std::ifstream file(KGInputDebugLog::url());
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find("Z sender local-pointer modifier bridge active\n"), std::string::npos)
        << text.str();
}

} // namespace
