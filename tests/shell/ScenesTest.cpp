#include "ShellTestKit.h"

#include "shell/QELIntake.h"
#include "shell/QELLaunch.h"
#include "shell/QELScenes.h"
#include "shell/QELWindows.h"
#include "testing/EventLoop.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

using namespace lumivane;
using namespace lumivane::testkit;
using Tab = QELSettingsNavigation::Tab;

namespace {

struct ScenesFixture {
    KGDisplaySenderLanguage language = KGDisplaySenderLanguage::english;
    int quits = 0;
    QELScenes scenes{[this] { return language; }, [this] { ++quits; }};
};

std::string title(const QWidget& window) {
    return window.windowTitle().toStdString();
}

} // namespace

TEST(ScenesTest, ALanguageSwitchRetitlesTheItemsAndWindowsAtOnce) {
    ScenesFixture f;
    QWidget& about = f.scenes.window("about");
    QWidget& console = f.scenes.window("advanced");
    QWidget& main = f.scenes.window("main");
    EXPECT_EQ(f.scenes.aboutAction().text().toStdString(), "About Lumivane");
    EXPECT_EQ(f.scenes.quitAction().text().toStdString(), "Quit Lumivane");
    EXPECT_EQ(title(about), "About Lumivane");
    EXPECT_EQ(title(console), "Full Console");
    EXPECT_EQ(title(main), "Lumivane");

    f.language = KGDisplaySenderLanguage::chinese;
    f.scenes.retitle();
    EXPECT_EQ(f.scenes.aboutAction().text().toStdString(), "关于 Lumivane");
    EXPECT_EQ(f.scenes.quitAction().text().toStdString(), "退出 Lumivane");
    EXPECT_EQ(title(about), "关于 Lumivane");
    EXPECT_EQ(title(console), "完整控制台");
    EXPECT_EQ(title(main), "Lumivane");

    f.language = KGDisplaySenderLanguage::english;
    f.scenes.retitle();
    EXPECT_EQ(f.scenes.aboutAction().text().toStdString(), "About Lumivane");
    EXPECT_EQ(title(console), "Full Console");
}

TEST(ScenesTest, WindowsAreMadeOnceWithTheirNamesAndSizes) {
    ScenesFixture f;
    EXPECT_EQ(f.scenes.existing("about"), nullptr); // made on first use
    f.scenes.aboutAction().trigger();
    QWidget* about = f.scenes.existing("about");
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    f.scenes.aboutAction().trigger(); // a single window, shown again
    EXPECT_EQ(f.scenes.existing("about"), about);
    EXPECT_EQ(about->objectName(), "about");
    EXPECT_EQ(about->width(), QELScenes::kAboutWidth);

    QWidget& console = f.scenes.window("advanced");
    EXPECT_EQ(console.objectName(), "advanced");
    EXPECT_EQ(console.size(), QSize(860, 860));
    EXPECT_EQ(console.minimumWidth(), 540);
    EXPECT_EQ(f.scenes.window("main").objectName(), "main");
    EXPECT_EQ(f.scenes.window("settings").width(), QELScenes::kSettingsWidth);
}

// A window manager may open new windows on the receiver's display; the program's windows first
// open on the main screen, and afterwards stay where the person put them.
TEST(ScenesTest, AWindowFirstOpensAtTheCentreOfTheMainScreenThenStaysWhereItWasPut) {
    ScenesFixture f;
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    for (const char* id : {"main", "settings", "about"}) {
        SCOPED_TRACE(id);
        f.scenes.open(id);
        QWidget& window = f.scenes.window(id);
        // Give or take half the frame a window manager would add (none here: a title bar is assumed).
        EXPECT_LE((window.frameGeometry().center() - centre).manhattanLength(), 24);
        window.move(10, 20);
        window.hide();
        f.scenes.open(id);
        EXPECT_EQ(window.pos(), QPoint(10, 20));
    }
}

TEST(ScenesTest, TheConsoleWindowStaysResizableAroundItsContent) {
    ScenesFixture f;
    f.scenes.setContent([](const std::string& id) -> QWidget* {
        if (id != "advanced") return nullptr;
        auto* content = new QWidget;
        content->setObjectName("consoleContent");
        return content;
    });
    QWidget& console = f.scenes.window("advanced");
    console.show();
    console.resize(1200, 700);
    QApplication::processEvents();
    EXPECT_EQ(console.size(), QSize(1200, 700));
    EXPECT_EQ(console.findChild<QWidget*>("consoleContent")->size(), QSize(1200, 700));
    EXPECT_EQ(console.minimumWidth(), 540);
}

TEST(ScenesTest, CtrlQCallsTheQuitCommandAndNothingElse) {
    ScenesFixture f;
    f.scenes.open("advanced");
    QWidget& console = *f.scenes.existing("advanced");
    EXPECT_EQ(f.scenes.quitAction().shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(f.scenes.quitAction().shortcutContext(), Qt::ApplicationShortcut);
    EXPECT_TRUE(console.actions().contains(&f.scenes.quitAction()));
    console.activateWindow();
    ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == &console; }));
    QTest::keyClick(&console, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(f.quits, 1);
    EXPECT_TRUE(console.isVisible());
}

TEST(ScenesTest, ShowingTheMainWindowHandsOverItsActionsAndRunsTheLaunchWorkOnce) {
    ScenesFixture f;
    int launches = 0;
    QELLaunch launch;
    launch.setWork([&] { ++launches; });
    QObject::connect(&f.scenes, &QELScenes::mainShown, [&] {
        QELWindows::shared().openWindow = [&](const std::string& id) { f.scenes.open(id); };
        launch.runIfDue();
    });
    f.scenes.open("main");
    f.scenes.existing("main")->hide();
    f.scenes.open("main");
    launch.runIfDue(); // the event loop starting later finds it spent
    EXPECT_EQ(launches, 1);
    EXPECT_TRUE(static_cast<bool>(QELWindows::shared().openWindow));
}

TEST(ScenesTest, ShowSettingsSetsTheTabWhenGivenAndOnlyEverRequestsTheCheck) {
    auto& navigation = QELSettingsNavigation::shared();
    int opened = 0;
    QELWindows::shared().openSettings = [&] { ++opened; };
    QELWindows::shared().showSettings(Tab::advanced, true);
    QELWindows::shared().showSettings(std::nullopt, false);
    EXPECT_EQ(navigation.tab(), Tab::advanced);
    EXPECT_TRUE(navigation.checkSetup());
    EXPECT_EQ(opened, 2);

    // Without a stored action the settings' owner is asked to show it.
    QELWindows::shared().openSettings = nullptr;
    int asked = 0;
    auto connection =
        QObject::connect(&QELWindows::shared(), &QELWindows::showSettingsWindow, [&] { ++asked; });
    QELWindows::shared().showSettings(Tab::input, false);
    QObject::disconnect(connection);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(navigation.tab(), Tab::input);
    EXPECT_TRUE(navigation.checkSetup());
}

TEST(ScenesTest, AMainWindowIsOneWhoseNameBeginsWithMain) {
    const struct {
        const char* name;
        bool main;
    } cases[] = {{"main", true},     {"main-2", true}, {"mainWindow", true},
                 {"notmain", false}, {"", false},      {"Main", false}};
    for (const auto& c : cases) {
        QWidget window;
        window.setObjectName(c.name);
        EXPECT_EQ(QELWindows::isMainWindow(window), c.main) << c.name;
    }
}

TEST(ScenesTest, ReopenShowsTheMainWindowOnceLeavesAShownOneAndBringsBackAMinimisedOne) {
    CapturedLog captured;
    ScenesFixture f;
    QELWindows::shared().openWindow = nullptr;
    QObject::connect(&f.scenes, &QELScenes::mainShown, [&] {
        QELWindows::shared().openWindow = [&](const std::string& id) { f.scenes.open(id); };
    });
    auto showDefault = [&] { f.scenes.open("main"); };

    EXPECT_EQ(QELIntake::reopen(showDefault), QELIntake::Reopen::showedDefault);
    QWidget& main = *f.scenes.existing("main");
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(QELIntake::reopen(showDefault), QELIntake::Reopen::alreadyShown);

    main.showMinimized();
    ASSERT_TRUE(main.isMinimized());
    EXPECT_FALSE(QELWindows::shared().isMainShown());
    EXPECT_EQ(QELIntake::reopen(showDefault), QELIntake::Reopen::broughtBack);
    EXPECT_FALSE(main.isMinimized());
    EXPECT_TRUE(QELWindows::shared().isMainShown());
    // The checks that follow end on their own.
    EXPECT_TRUE(spinUntil([] { return QELWindows::shared().runningChecks() == 0; }));
    EXPECT_EQ(captured.log->count("[qel] reopen: bringing the main window back"), 1u);
}
