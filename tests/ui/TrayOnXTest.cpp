#include "MenuTestKit.h"
#include "UiTestKit.h"
#include "XEmbedTray.h"

#include "model/QELStrings.h"
#include "platform/sim/MemoryUnifiedLog.h"
#include "testing/EventLoop.h"
#include "ui/main/QELMainView.h"

#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>

#include <cstdlib>

namespace lumivane {
namespace {

using P = QELSenderModel::Preview;

QELStatusMenu::Options platformOptions() {
    QELStatusMenu::Options options; // the platform's own tray check and schedule
    options.menuOverDBus = false;
    return options;
}

// With a tray on the desktop the icon docks there and counts as on screen, and its click opens the
// menu, built for the phase.
TEST(TrayOnX, AnXEmbedTrayDocksTheIconAndItsMenuOpens) {
    testkit::XEmbedTray tray(std::getenv("DISPLAY"));
    ASSERT_TRUE(tray.claim());
    ASSERT_TRUE(testkit::spinUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));

    P preview;
    preview.phase = QELPhase::ready(testkit::receiver("Studio"));
    QELSenderModel model(preview);
    testkit::MenuRig rig;
    QELStatusMenu status(model, rig.recording(), platformOptions());
    ASSERT_TRUE(testkit::spinUntil([&] { return tray.iconShown(); }));
    status.updatePresence();
    EXPECT_FALSE(model.menuBarIconHidden());

    // The tray's click, as the platform reports it: the same menu comes up on the X server.
    Q_EMIT status.trayIcon()->activated(QSystemTrayIcon::Trigger);
    ASSERT_TRUE(testkit::spinUntil([&] { return status.menu()->isVisible(); }));
    EXPECT_NE(testkit::item(*status.menu(), "connect"), nullptr);
    EXPECT_TRUE(status.actionQueue().isOpen());
    status.menu()->hide();
    EXPECT_FALSE(status.actionQueue().isOpen());
}

// The tray sits at the screen's edge: the menu's first opening, with its slider rows, lies wholly
// on the screen, as every later one does.
TEST(TrayOnX, TheMenusFirstOpeningLiesInsideTheScreen) {
    P preview;
    preview.phase = QELPhase::connected(testkit::receiver("Studio"));
    QELSenderModel model(preview);
    testkit::MenuRig rig;
    QELStatusMenu status(model, rig.recording(), platformOptions());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QMenu& menu = *status.menu();
    for (int opening = 0; opening < 2; ++opening) {
        QRect placed;
        const auto seen = QObject::connect(&menu, &QMenu::aboutToShow, [&] {
            QMetaObject::invokeMethod(
                &menu, [&] { placed = menu.geometry(); }, Qt::QueuedConnection);
        });
        menu.popup(QPoint(screen.right() - 4, screen.top() + 4));
        ASSERT_TRUE(testkit::spinUntil([&] { return placed.isValid(); })) << opening;
        QObject::disconnect(seen);
        EXPECT_NE(testkit::item(menu, "brightnessRow"), nullptr);
        EXPECT_TRUE(screen.contains(placed)) << "opening " << opening << ": " << placed.x() << ","
                                             << placed.y() << " " << placed.width() << "x" << placed.height();
        EXPECT_TRUE(screen.contains(menu.geometry())) << opening;
        menu.hide();
        testkit::turn();
    }

    // Opened narrower, before the connection, it gains the slider rows while open and stays on.
    model.showPreview([] {
        P ready;
        ready.phase = QELPhase::ready(testkit::receiver("Studio"));
        return ready;
    }());
    menu.popup(QPoint(screen.right() - 4, screen.top() + 4));
    ASSERT_TRUE(testkit::spinUntil([&] { return menu.isVisible(); }));
    const int narrower = menu.width();
    model.showPreview(preview);
    ASSERT_TRUE(testkit::spinUntil([&] { return testkit::item(menu, "brightnessRow") != nullptr; }));
    ASSERT_TRUE(testkit::spinUntil([&] { return screen.contains(menu.geometry()); }))
        << menu.geometry().x() << " " << menu.width() << " (was " << narrower << ")";
    menu.hide();
    testkit::turn();
}

// Without any tray the presence line is written and, at the first connection, the main window's
// tips say where the icon went.
TEST(TrayOnX, WithoutATrayTheMainWindowSaysTheIconIsHidden) {
    auto log = std::make_shared<MemoryUnifiedLog>();
    UnifiedLog::setShared(log);
    P preview;
    preview.phase = QELPhase::connected(testkit::receiver("Studio"));
    preview.firstConnection = true;
    QELSenderModel model(preview);
    testkit::MenuRig rig;
    QELStatusMenu status(model, rig.recording(), platformOptions());
    ASSERT_TRUE(testkit::spinUntil([&] { return model.menuBarIconHidden(); }));
    int lines = 0;
    for (const auto& entry : log->all())
        lines += entry.message == "[qel] menu bar item not on screen";
    EXPECT_EQ(lines, 1);

    QELMainView view(model, QELStrings(false), testkit::PressLog().actions());
    const QString tip = QString::fromStdString(QELStrings(false).menuBarHiddenTip());
    EXPECT_TRUE(testkit::visibleTexts(view).join("\n").contains(tip.left(40)))
        << testkit::visibleTexts(view).join("\n").toStdString();
    UnifiedLog::setShared(nullptr);
}

} // namespace
} // namespace lumivane
