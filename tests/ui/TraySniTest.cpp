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

} // namespace
} // namespace lumivane
