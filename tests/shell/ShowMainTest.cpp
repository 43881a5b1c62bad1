// The window helper on a real X server with a window manager, where activation can be granted
// or refused.
#include "ShellTestKit.h"

#include "shell/QELIntake.h"
#include "shell/QELScenes.h"
#include "shell/QELWindows.h"
#include "testing/EventLoop.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

using namespace lumivane;
using namespace lumivane::testkit;

namespace {

constexpr const char* kNotKeyYet = "[qel] the window is not key yet (try ";
constexpr const char* kGaveUp = "[qel] the window did not become key (active=";

bool checksEnd() {
    return spinUntil([] { return QELWindows::shared().runningChecks() == 0; }, std::chrono::seconds(30));
}

} // namespace

TEST(ShowMainTest, AWindowThatBecomesActiveEndsTheChecksWithoutGivingUp) {
    CapturedLog captured;
    QWidget main;
    main.setObjectName("main");
    main.resize(300, 200);
    QELWindows::shared().openWindow = [&](const std::string& id) {
        if (id == "main") main.show();
    };
    QELWindows::shared().showMain(); // no main window yet: the open action makes it
    ASSERT_TRUE(checksEnd());
    EXPECT_TRUE(main.isVisible());
    EXPECT_TRUE(main.isActiveWindow());
    EXPECT_EQ(captured.log->count(kGaveUp), 0u) << captured.log->dump();
    QELWindows::shared().openWindow = nullptr;
}

TEST(ShowMainTest, BeforeAnyWindowShowedTheStartActionOpensTheMainWindow) {
    // Started with only the tray icon: no window has handed over its actions yet, and the
    // tray's "Open" (or a pairing question) must still bring the main window up.
    QWidget main;
    main.setObjectName("main");
    main.resize(300, 200);
    auto& windows = QELWindows::shared();
    windows.openWindow = nullptr;
    windows.openAtStart = [&](const std::string& id) {
        if (id == "main") main.show();
    };
    windows.showMain();
    ASSERT_TRUE(checksEnd());
    EXPECT_TRUE(main.isVisible());
    EXPECT_FALSE(windows.openWindow); // a reopen still knows no window handed over its actions
    windows.openAtStart = nullptr;
}

TEST(ShowMainTest, AWindowTheWindowManagerWillNotActivateGivesTheTwoLinesInTheirOrder) {
    CapturedLog captured;
    QWidget other;
    other.setObjectName("other");
    other.show();
    other.activateWindow();
    ASSERT_TRUE(spinUntil([&] { return other.isActiveWindow(); }));
    // Refuses focus, so the window manager never makes it the active window.
    QWidget main(nullptr, Qt::Window | Qt::WindowDoesNotAcceptFocus);
    main.setObjectName("main");
    main.show();
    QELWindows::shared().showMain();
    ASSERT_TRUE(checksEnd());
    const auto lines = captured.log->lines();
    const std::vector<std::string> expected{
        "[qel] the window is not key yet (try 2); activating again",
        "[qel] the window is not key yet (try 3); activating again",
    };
    ASSERT_EQ(captured.log->matching(kNotKeyYet), expected) << captured.log->dump();
    const auto gaveUp = captured.log->matching(kGaveUp);
    ASSERT_EQ(gaveUp.size(), 1u) << captured.log->dump();
    EXPECT_NE(gaveUp[0].find(", window=true)"), std::string::npos) << gaveUp[0];
}

TEST(ShowMainTest, WithoutAnyMainWindowTheLinesSayThereIsNone) {
    CapturedLog captured;
    QELWindows::shared().openWindow = nullptr;
    QELWindows::shared().showMain();
    ASSERT_TRUE(checksEnd());
    EXPECT_EQ(captured.log->count(kNotKeyYet), 2u) << captured.log->dump();
    const auto gaveUp = captured.log->matching(kGaveUp);
    ASSERT_EQ(gaveUp.size(), 1u);
    EXPECT_NE(gaveUp[0].find(", window=false)"), std::string::npos) << gaveUp[0];
}

TEST(ShowMainTest, AReopenBringsBackAMinimisedMainWindow) {
    CapturedLog captured;
    QELScenes scenes([] { return KGDisplaySenderLanguage::english; }, [] {});
    QObject::connect(&scenes, &QELScenes::mainShown, [&] {
        QELWindows::shared().openWindow = [&](const std::string& id) { scenes.open(id); };
    });
    QELWindows::shared().openWindow = nullptr;
    auto showDefault = [&] { scenes.open("main"); };
    EXPECT_EQ(QELIntake::reopen(showDefault), QELIntake::Reopen::showedDefault);
    QWidget& main = *scenes.existing("main");
    ASSERT_TRUE(spinUntil([&] { return main.isActiveWindow(); }));
    EXPECT_EQ(QELIntake::reopen(showDefault), QELIntake::Reopen::alreadyShown);

    main.showMinimized();
    ASSERT_TRUE(spinUntil([&] { return main.isMinimized() && !QELWindows::shared().isMainShown(); }));
    EXPECT_EQ(QELIntake::reopen(showDefault), QELIntake::Reopen::broughtBack);
    ASSERT_TRUE(checksEnd());
    // However long the window manager takes to restore it, the same window comes back.
    EXPECT_TRUE(spinUntil([&] { return !main.isMinimized() && QELWindows::shared().isMainShown(); }));
    EXPECT_EQ(scenes.existing("main"), &main);
    QELWindows::shared().openWindow = nullptr;
}
