// The clipboard stand-in on a real X server: its own change count follows every change of the
// CLIPBOARD selection, ours and other programs'. Has its own main: QClipboard needs a
// QGuiApplication on the Xvfb display.
#include "platform/linux/QtPasteboard.h"

#include "platform/linux/LinuxBackends.h"
#include "testing/CaseIsolation.h"
#include "testing/EventLoop.h"
#include "testing/MissingPart.h"
#include "testing/TempHome.h"
#include "testing/XvfbServer.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

using namespace lumivane;
using namespace std::chrono_literals;

namespace {

bool xvfbRunning = false;

// Another X client takes the CLIPBOARD selection, as a different program copying would.
class OtherProgram {
public:
    OtherProgram() : connection_(xcb_connect(nullptr, nullptr)) {}
    ~OtherProgram() { xcb_disconnect(connection_); }
    bool copy() {
        if (xcb_connection_has_error(connection_)) return false;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        const xcb_window_t window = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
        auto cookie = xcb_intern_atom(connection_, 0, std::strlen("CLIPBOARD"), "CLIPBOARD");
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(connection_, cookie, nullptr);
        if (!atom) return false;
        // As a well-behaved program does, at the time of an event of its own, not CurrentTime; and a
        // millisecond after the present owner's claim at least, as a person's next copy always is:
        // a claim at the same time as the owner's is no change to the selection's watchers.
        const xcb_timestamp_t seen = serverTime(window); // after the owner claimed it
        xcb_timestamp_t now = seen;
        while (now == seen)
            now = serverTime(window);
        xcb_set_selection_owner(connection_, window, atom->atom, now);
        std::free(atom);
        return xcb_flush(connection_) > 0;
    }

private:
    // The server's time now: that of the notice of a property change on our own window.
    xcb_timestamp_t serverTime(xcb_window_t window) {
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &events);
        xcb_change_property(connection_, XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            0, nullptr);
        xcb_flush(connection_);
        while (xcb_generic_event_t* event = xcb_wait_for_event(connection_)) {
            const bool notice = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
            const xcb_timestamp_t time =
                notice ? reinterpret_cast<xcb_property_notify_event_t*>(event)->time : 0;
            std::free(event);
            if (notice) return time;
        }
        return XCB_CURRENT_TIME;
    }

    xcb_connection_t* connection_;
};

} // namespace

TEST(QtPasteboard, CountsEveryChangeAndReadsPlainText) {
    if (!xvfbRunning) SKIP_MISSING_PART() << "no X server";
    auto pasteboard = QtPasteboard::make();
    ASSERT_TRUE(pasteboard);
    const int64_t start = pasteboard->changeCount();

    pasteboard->setString("first");
    ASSERT_TRUE(testkit::spinUntil([&] { return pasteboard->changeCount() > start; }));
    EXPECT_EQ(pasteboard->string(), "first");
    const int64_t afterFirst = pasteboard->changeCount();
    pasteboard->setString("first"); // the same text again is a new change
    ASSERT_TRUE(testkit::spinUntil([&] { return pasteboard->changeCount() > afterFirst; }));

    const int64_t beforeOther = pasteboard->changeCount();
    OtherProgram other;
    ASSERT_TRUE(other.copy());
    EXPECT_TRUE(testkit::spinUntil([&] { return pasteboard->changeCount() > beforeOther; }))
        << "another program's copy went unnoticed";
}

int main(int argc, char** argv) {
    installLinuxBackends();
    ::testing::InitGoogleTest(&argc, argv);
    lumivane::testkit::isolateEachCase(false);
    lumivane::testkit::TempHome home;
    lumivane::testkit::useRuntimeFolderOf(home);
    lumivane::testkit::XvfbServer xvfb;
    if (!::testing::GTEST_FLAG(list_tests) && xvfb.start()) {
        xvfbRunning = true;
        ::setenv("DISPLAY", xvfb.display().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    } else {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
