// The window helper on a real X server with a window manager, where activation can be granted
// or refused.
#include "ShellTestKit.h"

#include "shell/QELIntake.h"
#include "shell/QELWindowRegistry.h"
#include "testing/EventLoop.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

using namespace lumivane;
using namespace lumivane::testkit;

namespace {

constexpr const char* kNotKeyYet = "[qel] the window is not key yet (try ";
constexpr const char* kGaveUp = "[qel] the window did not become key (active=";

struct Registry {
    QELWindowRegistry windows{[] { return KGDisplaySenderLanguage::english; }, [] {}};
    bool checksEnd() {
        return spinUntil([this] { return windows.runningChecks() == 0; }, std::chrono::seconds(30));
    }
};

} // namespace

TEST(ShowMainTest, WithoutAMainWindowItOpensOneThatBecomesActiveAndEndsTheChecks) {
    // Started with only the tray icon: no window has shown yet, and the tray's "Open" (or a
    // pairing question) must still bring the main window up.
    CapturedLog captured;
    Registry r;
    r.windows.showMain();
    ASSERT_TRUE(r.checksEnd());
    QWidget* main = r.windows.existing("main");
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(main->isActiveWindow());
    EXPECT_EQ(captured.log->count(kGaveUp), 0u) << captured.log->dump();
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
    Registry r;
    r.windows.showMain();
    ASSERT_TRUE(r.checksEnd());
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

TEST(ShowMainTest, AMainWindowClosedWhileTheChecksRunGivesLinesThatSayThereIsNone) {
    CapturedLog captured;
    Registry r;
    r.windows.showMain();
    r.windows.existing("main")->hide(); // closed before the first check
    ASSERT_TRUE(r.checksEnd());
    EXPECT_EQ(captured.log->count(kNotKeyYet), 2u) << captured.log->dump();
    const auto gaveUp = captured.log->matching(kGaveUp);
    ASSERT_EQ(gaveUp.size(), 1u);
    EXPECT_NE(gaveUp[0].find(", window=false)"), std::string::npos) << gaveUp[0];
}

TEST(ShowMainTest, AReopenBringsBackAMinimisedMainWindow) {
    CapturedLog captured;
    Registry r;
    EXPECT_EQ(QELIntake::reopen(r.windows), QELIntake::Reopen::showedDefault);
    QWidget& main = *r.windows.existing("main");
    ASSERT_TRUE(spinUntil([&] { return main.isActiveWindow(); }));
    EXPECT_EQ(QELIntake::reopen(r.windows), QELIntake::Reopen::alreadyShown);

    main.showMinimized();
    ASSERT_TRUE(spinUntil([&] { return main.isMinimized() && !r.windows.isMainShown(); }));
    EXPECT_EQ(QELIntake::reopen(r.windows), QELIntake::Reopen::broughtBack);
    ASSERT_TRUE(r.checksEnd());
    // However long the window manager takes to restore it, the same window comes back.
    EXPECT_TRUE(spinUntil([&] { return !main.isMinimized() && r.windows.isMainShown(); }));
    EXPECT_EQ(r.windows.existing("main"), &main);
}
