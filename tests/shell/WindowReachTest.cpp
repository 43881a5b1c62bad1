// Windows in reach: where a window goes when it shows, as a table, and the program's windows on a
// 1280×800 desktop with a window manager and a panel that reserves the top of the screen.
#include "shell/QELWindowReach.h"
#include "shell/QELWindowRegistry.h"
#include "testing/EventLoop.h"
#include "testing/WindowManager.h"

#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QWindow>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <optional>

// Margins as gtest shows them.
static void PrintTo(const QMargins& m, std::ostream* out) {
    *out << "left " << m.left() << ", top " << m.top() << ", right " << m.right() << ", bottom "
         << m.bottom();
}

using namespace lumivane;
using namespace lumivane::testkit;
using Screen = QELWindowReach::Screen;

namespace {

const Screen kMain{{0, 0, 1280, 800}, {0, 28, 1280, 772}};
const Screen kReceiver{{1280, 0, 1920, 1080}, {1280, 0, 1920, 1080}};

// A panel along the top that reserves its height (a strut) from the work area.
class Panel {
public:
    bool start() {
        // A minute: on two loaded cores the panel and the window manager take their time.
        return startTrayPanel(process_, true) &&
               spinUntil([] { return QGuiApplication::primaryScreen()->availableGeometry().top() >= 28; },
                         std::chrono::seconds(60));
    }
    ~Panel() { stopWindowManager(process_); }

private:
    TiedProcess process_;
};

// The window's frame once it has settled, as the X server has it: the window manager has framed
// the window and handled all it was asked, and Qt, having read the server's news, sees the frame
// there too (when Qt learns the frame it may still move the window). Qt's own window is asked,
// not the widget: a widget reads its frame anew only when it moves or is resized, so one framed
// where it stands keeps showing none.
std::optional<QRect> settledFrame(QWidget& window) {
    std::optional<QRect> frame;
    const bool settled = spinUntil(
        [&] {
            if (!window.isVisible() || !windowManagerCaughtUp()) return false;
            frame = frameAround(xcb_window_t(window.winId()));
            return frame && window.windowHandle()->frameGeometry() == *frame;
        },
        std::chrono::seconds(10));
    return settled ? frame : std::nullopt;
}

// Where the window's own area is on the screen, as the X server has it.
std::optional<QRect> clientOnScreen(xcb_window_t window) {
    xcb_connection_t* c = detail::connectTo(nullptr);
    if (!c) return std::nullopt;
    std::optional<QRect> client;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto* at = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr);
    auto* size = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    if (at && size) client = QRect(at->dst_x, at->dst_y, size->width, size->height);
    std::free(at);
    std::free(size);
    xcb_disconnect(c);
    return client;
}

::testing::AssertionResult inWorkArea(QWidget& window) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const std::optional<QRect> frame = settledFrame(window);
    if (frame && area.contains(*frame)) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure() << window.objectName().toStdString();
    if (frame)
        failure << " at " << frame->x() << "," << frame->y() << " " << frame->width() << "x"
                << frame->height();
    else
        failure << " never settled in a frame";
    return failure << " outside " << area.x() << "," << area.y() << " " << area.width() << "x"
                   << area.height();
}

} // namespace

TEST(WindowReachTest, AWindowGoesWhereItIsInReach) {
    const struct {
        const char* what;
        QRect frame;
        std::vector<Screen> screens;
        QRect expected;
    } cases[] = {
        {"inside the work area: stays", {100, 100, 400, 300}, {kMain}, {100, 100, 400, 300}},
        {"under the panel: moves down the least", {100, 0, 400, 300}, {kMain}, {100, 28, 400, 300}},
        {"past the right edge, mostly on: moves in", {1000, 100, 400, 300}, {kMain}, {880, 100, 400, 300}},
        {"taller than the area: its top stays reachable", {100, -30, 400, 860}, {kMain}, {100, 28, 400, 860}},
        {"on the receiver's display: stays there",
         {1500, 200, 400, 300},
         {kMain, kReceiver},
         {1500, 200, 400, 300}},
        {"the receiver's display went away: back to the centre",
         {1500, 200, 400, 300},
         {kMain},
         {440, 264, 400, 300}},
        {"stranded 60 px into the screen: back to the centre",
         {1220, 200, 400, 300},
         {kMain},
         {440, 264, 400, 300}},
        {"mostly on the receiver's: inside its area",
         {1200, 200, 400, 300},
         {kMain, kReceiver},
         {1280, 200, 400, 300}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QELWindowReach::placed(c.frame, c.screens, kMain), c.expected) << c.what;
}

TEST(WindowReachTest, TheFrameIsTheOneTheWindowManagerDrawsNow) {
    QWidget window;
    window.setObjectName("framed");
    window.setGeometry(200, 150, 400, 300);
    window.show();
    const auto drawnFrame = [&]() -> std::optional<QMargins> {
        const std::optional<QRect> frame = settledFrame(window);
        const std::optional<QRect> client = clientOnScreen(xcb_window_t(window.winId()));
        if (!frame || !client) return std::nullopt;
        return QMargins(client->left() - frame->left(), client->top() - frame->top(),
                        frame->right() - client->right(), frame->bottom() - client->bottom());
    };
    const std::optional<QMargins> titled = drawnFrame();
    ASSERT_TRUE(titled);
    EXPECT_EQ(QELWindowReach::frameMargins(window), *titled);

    // The window asks for no title bar and no border now, and the window manager takes them away
    // around it where it stands: Qt's widget, which measures its frame anew only when it moves or
    // is resized, would still report the old one.
    window.windowHandle()->setFlags(window.windowHandle()->flags() | Qt::FramelessWindowHint);
    const xcb_window_t id = xcb_window_t(window.winId());
    ASSERT_TRUE(spinUntil([&] {
        if (!windowManagerCaughtUp()) return false;
        const std::optional<QRect> frame = frameAround(id);
        return frame && frame->size() != window.size().grownBy(*titled);
    }));
    const std::optional<QMargins> bare = drawnFrame();
    ASSERT_TRUE(bare);
    EXPECT_EQ(QELWindowReach::frameMargins(window), *bare);
}

TEST(WindowReachTest, EveryWindowOpensInsideTheWorkArea) {
    Panel panel;
    ASSERT_TRUE(panel.start());
    QELWindowRegistry windows([] { return KGDisplaySenderLanguage::english; }, [] {});
    // The windows at their own sizes (the console's is taller than this screen).
    for (const char* id : {"main", "about", "settings", "advanced"}) {
        windows.open(id);
        EXPECT_TRUE(inWorkArea(windows.window(id)));
    }
    EXPECT_GE(windows.window("advanced").height(), 600); // shrunk to the screen, not to nothing

    // A sheet over the console, at the session settings sheet's size.
    QDialog sheet(&windows.window("advanced"));
    sheet.setObjectName("sheet");
    sheet.setWindowModality(Qt::WindowModal);
    sheet.setFixedSize(720, 620);
    sheet.open();
    EXPECT_TRUE(inWorkArea(sheet));
}

TEST(WindowReachTest, AMainWindowOffTheScreensComesBackToTheCentreWhenShown) {
    QELWindowRegistry windows([] { return KGDisplaySenderLanguage::english; }, [] {});
    windows.open("main");
    QWidget& main = windows.window("main");
    ASSERT_TRUE(inWorkArea(main));

    // Left where the receiver's display was: "Open Lumivane…" brings it back.
    main.move(1220, 300);
    ASSERT_TRUE(spinUntil([&] { return main.frameGeometry().x() >= 1200; }));
    windows.showMain();
    EXPECT_TRUE(inWorkArea(main));
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    EXPECT_LE((settledFrame(main).value_or(QRect()).center() - centre).manhattanLength(), 4);

    // Closed there, it opens again at the centre.
    main.hide();
    main.move(1220, 300);
    windows.showMain();
    EXPECT_TRUE(inWorkArea(main));
    EXPECT_LE((settledFrame(main).value_or(QRect()).center() - centre).manhattanLength(), 4);
    ASSERT_TRUE(spinUntil([&] { return windows.runningChecks() == 0; }, std::chrono::seconds(30)));
}
