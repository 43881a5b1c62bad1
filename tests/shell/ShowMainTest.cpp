// The window helper on a real X server with a window manager, where activation can be granted
// or refused, and a second start of the built program that brings the main window back.
#include "ProgramTestKit.h"
#include "ShellTestKit.h"
#include "WindowManagerClose.h"

#include "model/QELSenderModel.h"
#include "shell/QELInstanceLink.h"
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

// Without a tray, the window is the way in: whatever became of it, starting the program again
// (the built program, handing its reopen over the instance socket) shows it and makes it active.
TEST(ShowMainTest, ASecondStartBringsTheMainWindowBackActiveWhateverBecameOfIt) {
    CapturedLog captured;
    QELSenderModel::Preview preview;
    preview.menuBarIconHidden = true;
    QELSenderModel model(preview);
    Registry r;
    r.windows.showViewsOf(model);
    auto claim = QELInstanceLink::forwardOrClaim({});
    ASSERT_EQ(claim.outcome, QELInstanceLink::Claim::Outcome::becameInstance) << claim.error;
    QELInstanceServer instance([&](const QELCommandLine::ForwardedRequest& request) {
        if (request.reopen) QELIntake::reopen(r.windows);
        return std::optional<std::string>();
    });
    ASSERT_TRUE(instance.listen(claim));
    const std::string display = qEnvironmentVariable("DISPLAY").toStdString();

    QWidget other;
    other.setObjectName("other");
    other.resize(300, 200);
    const struct {
        const char* state;
        std::function<void(QWidget& main)> make;
        std::function<bool(QWidget& main)> made;
    } cases[] = {
        {"closed by the person", [](QWidget& main) { closeAsTheWindowManagerDoes(main); },
         [](QWidget& main) { return main.isMinimized(); }},
        {"minimised", [](QWidget& main) { main.showMinimized(); },
         [](QWidget& main) { return main.isMinimized(); }},
        {"behind another window",
         [&](QWidget&) {
             other.show();
             other.activateWindow();
         },
         [&](QWidget&) { return other.isActiveWindow(); }},
        {"hidden", [](QWidget& main) { main.hide(); }, [](QWidget& main) { return !main.isVisible(); }},
    };
    // A start before any window showed: the main window opens.
    ASSERT_EQ(run({}, display).exitCode, 0);
    ASSERT_TRUE(r.checksEnd());
    QWidget* main = r.windows.existing("main");
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(spinUntil([&] { return main->isActiveWindow(); }));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        c.make(*main);
        ASSERT_TRUE(spinUntil([&] { return c.made(*main); }));
        const Result second = run({}, display);
        EXPECT_EQ(second.exitCode, 0) << second.err;
        ASSERT_TRUE(r.checksEnd());
        EXPECT_TRUE(spinUntil([&] {
            return main->isVisible() && !main->isMinimized() && main->isActiveWindow();
        })) << captured.log->dump();
        EXPECT_EQ(r.windows.existing("main"), main);
        other.hide();
    }
    EXPECT_EQ(captured.log->count(kGaveUp), 0u) << captured.log->dump();
}
