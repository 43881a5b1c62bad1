// What the portal mirror path decides without a desktop: the displays (a virtual display only
// mirrors the screen) and the reading of the portal's answers, which are outside input.
#include "TestDisplayDescriptor.h"

#include "platform/wayland/PortalDisplaySystem.h"
#include "platform/wayland/PortalReplies.h"

#include <gtest/gtest.h>

#include <QDBusObjectPath>

namespace lumivane {
namespace {

TEST(PortalDisplaySystemTest, AVirtualDisplayMirrorsTheSharedScreenAndCannotExtendIt) {
    auto displays = PortalDisplaySystem::make({1440, 900, 2880, 1800, 60});
    const DisplayID main = displays->mainDisplay();
    EXPECT_EQ(displays->captureDisplayName(main), PortalDisplaySystem::kCaptureName);

    auto display = displays->createVirtualDisplay(testkit::displayDescriptor(4096, 4096));
    ASSERT_TRUE(display);
    VirtualDisplaySettings settings;
    settings.modes.push_back(*VirtualDisplayMode::make(1920, 1080, 60));
    ASSERT_TRUE(display->applySettings(settings));
    const DisplayID id = display->displayID();
    EXPECT_EQ(displays->mirrorsDisplay(id), main);
    EXPECT_EQ(displays->captureDisplayName(id), PortalDisplaySystem::kCaptureName);
    EXPECT_EQ(displays->activeDisplays(), std::vector<DisplayID>{main});

    // Extending takes it out of the mirror set: refused, and nothing changes.
    auto configuration = displays->beginConfiguration(nullptr);
    ASSERT_TRUE(configuration);
    EXPECT_EQ(configuration->configureMirror(id, kNullDirectDisplay), display_error::success);
    EXPECT_NE(configuration->complete(DisplayConfigureOption::forSession), display_error::success);
    EXPECT_EQ(displays->mirrorsDisplay(id), main);

    display.reset();
    EXPECT_EQ(displays->onlineDisplays(), std::vector<DisplayID>{main});
}

TEST(PortalRepliesTest, OnlyWellFormedSessionsAndTokensAreTaken) {
    const QString session = "/org/freedesktop/portal/desktop/session/1_42/lumivane1";
    const struct {
        const char* name;
        QVariant value;
        bool taken;
    } sessions[] = {
        {"a string", session, true},
        {"an object path", QVariant::fromValue(QDBusObjectPath(session)), true},
        {"a number", 7u, false},
        {"outside the portal's sessions", "/org/freedesktop/portal/desktop/request/1_42/x", false},
        {"not a path", "/org/freedesktop/portal/desktop/session/1_42/a b", false},
        {"a trailing slash", session + "/", false},
    };
    for (const auto& c : sessions) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readSessionHandle({{"session_handle", c.value}}).has_value(), c.taken);
    }
    EXPECT_FALSE(readSessionHandle({}));

    const struct {
        const char* name;
        QVariant value;
        bool taken;
    } tokens[] = {
        {"a uuid", "0f6d4a6e-6d8c-4a8e-9f57-1e1d2c3b4a59", true},
        {"empty", "", false},
        {"a number", 5u, false},
        {"a control character", "abc\ndef", false},
        {"too long", QString(513, 'a'), false},
    };
    for (const auto& c : tokens) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readRestoreToken({{"restore_token", c.value}}).has_value(), c.taken);
    }
}

TEST(PortalRepliesTest, TheRequestPathFollowsTheCallersUniqueName) {
    EXPECT_EQ(portalRequestPath(":1.42", "lumivane3"),
              "/org/freedesktop/portal/desktop/request/1_42/lumivane3");
}

} // namespace
} // namespace lumivane
