// Which backends a session gets, and the line that says so.
#include "platform/SessionBackend.h"

#include <gtest/gtest.h>

namespace lumivane {
namespace {

struct Case {
    const char* name;
    SessionFacts facts;
    SessionBackend backend;
    const char* lineNames;
};

TEST(SessionBackendTest, TheSessionTheCompositorsScreenCastAndThePortalChooseTheBackendAndOneLineNamesIt) {
    const Case cases[] = {
        {"X11", {"", "x11", false}, SessionBackend::x11, "X11 session"},
        {"X11 beside a stray screen cast", {"", "", true}, SessionBackend::x11, "X11 session"},
        {"Wayland with mutter's ScreenCast and RemoteDesktop",
         {"wayland-0", "", true, false, false, true},
         SessionBackend::gnomeWayland,
         "virtual monitor of the compositor, captured over PipeWire; input goes through its remote desktop"},
        {"Wayland with mutter's ScreenCast alone",
         {"wayland-0", "", true},
         SessionBackend::gnomeWayland,
         "captured over PipeWire; its remote desktop is missing, so no keyboard or mouse input is relayed"},
        {"Wayland by session type only",
         {"", "wayland", true},
         SessionBackend::gnomeWayland,
         "virtual monitor of the compositor"},
        {"Wayland without it, with the desktop portal",
         {"wayland-0", "wayland", false, true},
         SessionBackend::otherWayland,
         "mirrors the screen through the desktop portal, once a person allows it; it cannot extend"},
        {"Wayland without it or the desktop portal",
         {"wayland-0", "wayland", false, false},
         SessionBackend::otherWayland,
         "cannot mirror or extend this desktop"},
        {"X11 beside the desktop portal", {"", "x11", false, true}, SessionBackend::x11, "X11 session"},
        // Its portal casts through the compositor too: the Permissions window names what is missing.
        {"Wayland with GNOME's compositor missing its screen cast",
         {"wayland-0", "wayland", false, true, true, true},
         SessionBackend::gnomeWayland,
         "its screen cast is missing, so the receiver gets no picture; input goes through its remote "
         "desktop"},
        {"X11 beside a compositor missing its screen cast",
         {"", "x11", false, false, true},
         SessionBackend::x11,
         "X11 session"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto backend = chooseSessionBackend(c.facts);
        EXPECT_EQ(backend, c.backend);
        const auto line = sessionBackendLine(c.facts);
        EXPECT_NE(line.find(c.lineNames), std::string::npos) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos);
    }
}

} // namespace
} // namespace lumivane
