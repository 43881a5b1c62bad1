#include "MenuTestKit.h"
#include "SniWatcher.h"
#include "UiTestKit.h"

#include "testing/EventLoop.h"

#include <QMenu>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>

namespace lumivane {
namespace {

// With a StatusNotifierItem host the icon registers with the watcher, counts as on screen, and,
// since the tray draws the menu itself, the sliders become plain steps.
TEST(TrayOverDBus, TheIconRegistersAndTheSlidersBecomeSteps) {
    testkit::SniWatcher watcher;
    ASSERT_TRUE(watcher.start());
    QELSenderModel::Preview preview;
    preview.phase = QELPhase::connected(testkit::receiver("Studio"));
    QELSenderModel model(preview);
    testkit::MenuRig rig;
    QELStatusMenu status(model, rig.recording(), QELStatusMenu::Options{});
    EXPECT_TRUE(status.menuOverDBus());
    ASSERT_TRUE(testkit::spinUntil([&] { return watcher.registeredItems() > 0; }));
    status.updatePresence();
    EXPECT_FALSE(model.menuBarIconHidden());

    Q_EMIT status.menu()->aboutToShow();
    EXPECT_EQ(testkit::item(*status.menu(), "brightnessRow"), nullptr);
    EXPECT_NE(testkit::item(*status.menu(), "brightness.up"), nullptr);
    EXPECT_NE(testkit::item(*status.menu(), "volume.down"), nullptr);
}

// A panel that hangs holds the watcher's name and answers nothing: the menu is made without its
// icon (Qt's tray would wait 25 s for the watcher) and counts it as hidden, so the window's menu
// stands in. Once the panel answers, the icon registers with it and counts as on screen.
TEST(TrayOverDBus, AWatcherThatDoesNotAnswerHoldsNothingUpAndTheIconComesOnceItAnswers) {
    testkit::SniWatcher watcher;
    ASSERT_TRUE(watcher.start());
    watcher.hold();
    QELSenderModel::Preview preview;
    preview.phase = QELPhase::ready(testkit::receiver("Studio"));
    QELSenderModel model(preview);
    testkit::MenuRig rig;
    QELStatusMenu status(model, rig.recording(), QELStatusMenu::Options{});
    EXPECT_EQ(status.trayIcon(), nullptr);
    EXPECT_EQ(status.menu(), nullptr);
    EXPECT_FALSE(status.trayAvailable());
    EXPECT_TRUE(model.menuBarIconHidden());
    // The window's menu carries the items meanwhile.
    QMenu windowMenu;
    status.adopt(windowMenu);
    Q_EMIT windowMenu.aboutToShow();
    EXPECT_NE(testkit::item(windowMenu, "connect"), nullptr);

    watcher.release();
    ASSERT_TRUE(testkit::spinUntil([&] { return status.trayIcon() != nullptr; }));
    EXPECT_TRUE(status.menuOverDBus());
    ASSERT_TRUE(testkit::spinUntil([&] { return watcher.registeredItems() > 0; }));
    ASSERT_TRUE(testkit::spinUntil([&] { return !model.menuBarIconHidden(); }));
    EXPECT_TRUE(status.trayAvailable());
}

} // namespace
} // namespace lumivane
