// The console's Permissions sheet asked for from outside the console (the main window's "Open
// Permissions", Check Setup's row) on a real X server with a window manager: on the console's
// first opening the sheet comes over it, transient for its window, and not cut loose at the
// screen's corner; minimised, it comes back active by every road that shows it.
#include "../console/ConsoleWindows.h"
#include "../service/ServiceTestKit.h"

#include "console/KGDisplaySenderContentView.h"
#include "console/KGDisplaySenderPermissionAssistant.h"
#include "model/KGConsoleModel.h"
#include "platform/sim/SettableDesktopAccess.h"
#include "shell/QELWindowRegistry.h"
#include "testing/EventLoop.h"
#include "testing/WindowManager.h"

#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

using namespace lumivane;
using namespace lumivane::testkit;

namespace {

// The X window a window's WM_TRANSIENT_FOR names, as the window manager reads it.
xcb_window_t transientFor(xcb_window_t window) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_window_t named = XCB_WINDOW_NONE;
    if (auto* reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1), nullptr)) {
        if (xcb_get_property_value_length(reply) == sizeof(xcb_window_t))
            named = *static_cast<xcb_window_t*>(xcb_get_property_value(reply));
        std::free(reply);
    }
    xcb_disconnect(c);
    return named;
}

} // namespace

// The console's Permissions sheet asked for before the console exists, then the console opened
// (everything is allowed: the sheet comes only because a button asked for it).
class ConsoleSheetDesktopTest : public ::testing::Test {
protected:
    ConsoleSheetDesktopTest() { f.defaults->setString("qv.kgdisplaysender.language", "english"); }
    ~ConsoleSheetDesktopTest() override {
        registry.reset();
        DesktopAccess::setShared(previousAccess);
    }
    // Raised before the console is made, whatever order a caller uses; the console's content view.
    KGDisplaySenderContentView* openWithTheSheet() {
        console.showPermissions();
        windows().open("advanced");
        return windows().existing("advanced")->findChild<KGDisplaySenderContentView*>();
    }
    QELWindowRegistry& windows() { return *registry; }
    QWidget& consoleWindow() { return *windows().existing("advanced"); }

    std::shared_ptr<SettableDesktopAccess> access = std::make_shared<SettableDesktopAccess>();
    std::shared_ptr<DesktopAccess> previousAccess = DesktopAccess::setShared(access);
    ServiceFixture f;
    KGConsoleModel console{f.service()};
    std::unique_ptr<QELWindowRegistry> registry = consoleWindows(console);
};

TEST_F(ConsoleSheetDesktopTest, AskedForBeforeTheConsoleExistsTheSheetComesOverItsFirstOpening) {
    auto* view = openWithTheSheet();
    ASSERT_NE(view, nullptr);
    QWidget& window = consoleWindow();
    ASSERT_TRUE(spinUntil([view] { return view->assistant() && view->assistant()->isVisible(); },
                          std::chrono::seconds(10)))
        << "the sheet never showed";
    QWidget* sheet = view->assistant();
    ASSERT_TRUE(windowManagerCaughtUp());
    QCoreApplication::processEvents();

    ASSERT_NE(sheet->windowHandle(), nullptr);
    EXPECT_EQ(sheet->windowHandle()->transientParent(), window.windowHandle());
    EXPECT_EQ(transientFor(static_cast<xcb_window_t>(sheet->winId())),
              static_cast<xcb_window_t>(window.winId()))
        << "the window manager is told another window";
    const auto consoleFrame = frameAround(static_cast<xcb_window_t>(window.winId()));
    const auto sheetFrame = frameAround(static_cast<xcb_window_t>(sheet->winId()));
    ASSERT_TRUE(consoleFrame && sheetFrame);
    EXPECT_TRUE(consoleFrame->contains(sheetFrame->center()))
        << "the sheet at (" << sheetFrame->x() << ", " << sheetFrame->y() << "), the console at ("
        << consoleFrame->x() << ", " << consoleFrame->y() << ")";
    EXPECT_TRUE(f.service().showingPermissionAssistant());
}

TEST_F(ConsoleSheetDesktopTest, MinimisedTheSheetComesBackActiveByEveryRoadThatShowsIt) {
    auto* view = openWithTheSheet();
    ASSERT_NE(view, nullptr);
    QWidget& window = consoleWindow();
    ASSERT_TRUE(spinUntil([view] { return view->assistant() && view->assistant()->isActiveWindow(); }))
        << "the sheet never became active";
    QWidget* sheet = view->assistant();

    for (const PermissionsRoad& road : kPermissionsRoads) {
        SCOPED_TRACE(road.name);
        // As the title bar's button does; this window manager takes the console down with it.
        sheet->showMinimized();
        ASSERT_TRUE(spinUntil([&] { return sheet->isMinimized() && !sheet->isActiveWindow(); }));
        road.take(windows(), console);
        EXPECT_TRUE(spinUntil([&] {
            return sheet->isVisible() && !sheet->isMinimized() && sheet->isActiveWindow() &&
                   !window.isMinimized();
        })) << "the sheet's state "
            << int(sheet->windowState()) << ", the console's " << int(window.windowState());
        ASSERT_EQ(view->assistant(), sheet) << "another sheet came";
    }
}
