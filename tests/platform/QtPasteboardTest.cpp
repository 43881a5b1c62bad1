// The clipboard stand-in on a real X server: its own change count follows every change of the
// CLIPBOARD selection, ours and other programs'. Has its own main: QClipboard needs a
// QGuiApplication on the Xvfb display.
#include "platform/linux/QtPasteboard.h"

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
        xcb_set_selection_owner(connection_, window, atom->atom, XCB_CURRENT_TIME);
        std::free(atom);
        return xcb_flush(connection_) > 0;
    }

private:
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
    EXPECT_TRUE(testkit::spinUntil([&] { return pasteboard->changeCount() > beforeOther; }));
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    lumivane::testkit::isolateEachCase(false);
    lumivane::testkit::XvfbServer xvfb;
    if (!::testing::GTEST_FLAG(list_tests) && xvfb.start()) {
        xvfbRunning = true;
        ::setenv("DISPLAY", xvfb.display().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    } else {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QGuiApplication app(argc, argv);
    lumivane::testkit::TempHome home;
    return RUN_ALL_TESTS();
}
