#include "ShellTestKit.h"

#include "shell/QELIntake.h"
#include "shell/QELLaunch.h"
#include "shell/QELWindowRegistry.h"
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

struct RegistryFixture {
    KGDisplaySenderLanguage language = KGDisplaySenderLanguage::english;
    int quits = 0;
    QELWindowRegistry windows{[this] { return language; }, [this] { ++quits; }};
};

std::string title(const QWidget& window) {
    return window.windowTitle().toStdString();
}

} // namespace

TEST(WindowRegistryTest, ALanguageSwitchRetitlesTheItemsAndWindowsAtOnce) {
    RegistryFixture f;
    QWidget& about = f.windows.window("about");
    QWidget& console = f.windows.window("advanced");
    QWidget& main = f.windows.window("main");
    EXPECT_EQ(f.windows.aboutAction().text().toStdString(), "About Lumivane");
    EXPECT_EQ(f.windows.quitAction().text().toStdString(), "Quit Lumivane");
    EXPECT_EQ(title(about), "About Lumivane");
    EXPECT_EQ(title(console), "Full Console");
    EXPECT_EQ(title(main), "Lumivane");

    f.language = KGDisplaySenderLanguage::chinese;
    f.windows.retitle();
    EXPECT_EQ(f.windows.aboutAction().text().toStdString(), "关于 Lumivane");
    EXPECT_EQ(f.windows.quitAction().text().toStdString(), "退出 Lumivane");
    EXPECT_EQ(title(about), "关于 Lumivane");
    EXPECT_EQ(title(console), "完整控制台");
    EXPECT_EQ(title(main), "Lumivane");

    f.language = KGDisplaySenderLanguage::english;
    f.windows.retitle();
    EXPECT_EQ(f.windows.aboutAction().text().toStdString(), "About Lumivane");
    EXPECT_EQ(title(console), "Full Console");
}

TEST(WindowRegistryTest, WindowsAreMadeOnceWithTheirNamesAndSizes) {
    RegistryFixture f;
    EXPECT_EQ(f.windows.existing("about"), nullptr); // made on first use
    f.windows.aboutAction().trigger();
    QWidget* about = f.windows.existing("about");
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    f.windows.aboutAction().trigger(); // a single window, shown again
    EXPECT_EQ(f.windows.existing("about"), about);
    EXPECT_EQ(about->objectName(), "about");
    EXPECT_EQ(about->width(), QELWindowRegistry::kAboutWidth);

    QWidget& console = f.windows.window("advanced");
    EXPECT_EQ(console.objectName(), "advanced");
    EXPECT_EQ(console.size(), QSize(860, 860));
    EXPECT_EQ(console.minimumWidth(), 540);
    EXPECT_EQ(f.windows.window("main").objectName(), "main");
    EXPECT_EQ(f.windows.window("settings").width(), QELWindowRegistry::kSettingsWidth);
}

// A window manager may open new windows on the receiver's display; the program's windows first
// open on the main screen, and afterwards stay where the person put them.
TEST(WindowRegistryTest, AWindowFirstOpensAtTheCentreOfTheMainScreenThenStaysWhereItWasPut) {
    RegistryFixture f;
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    for (const char* id : {"main", "settings", "about"}) {
        SCOPED_TRACE(id);
        f.windows.open(id);
        QWidget& window = f.windows.window(id);
        // Give or take half the frame a window manager would add (none here: a title bar is assumed).
        EXPECT_LE((window.frameGeometry().center() - centre).manhattanLength(), 24);
        window.move(10, 20);
        window.hide();
        f.windows.open(id);
        EXPECT_EQ(window.pos(), QPoint(10, 20));
    }
}

TEST(WindowRegistryTest, TheConsoleWindowStaysResizableAroundItsContent) {
    RegistryFixture f;
    f.windows.setContent([](const std::string& id) -> QWidget* {
        if (id != "advanced") return nullptr;
        auto* content = new QWidget;
        content->setObjectName("consoleContent");
        return content;
    });
    QWidget& console = f.windows.window("advanced");
    console.show();
    console.resize(1200, 700);
    QApplication::processEvents();
    EXPECT_EQ(console.size(), QSize(1200, 700));
    EXPECT_EQ(console.findChild<QWidget*>("consoleContent")->size(), QSize(1200, 700));
    EXPECT_EQ(console.minimumWidth(), 540);
}

TEST(WindowRegistryTest, CtrlQCallsTheQuitCommandAndNothingElse) {
    RegistryFixture f;
    f.windows.open("advanced");
    QWidget& console = *f.windows.existing("advanced");
    EXPECT_EQ(f.windows.quitAction().shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(f.windows.quitAction().shortcutContext(), Qt::ApplicationShortcut);
    EXPECT_TRUE(console.actions().contains(&f.windows.quitAction()));
    console.activateWindow();
    ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == &console; }));
    QTest::keyClick(&console, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(f.quits, 1);
    EXPECT_TRUE(console.isVisible());
}

TEST(WindowRegistryTest, ShowingTheMainWindowRunsTheLaunchWorkOnce) {
    RegistryFixture f;
    int launches = 0;
    QELLaunch launch;
    launch.setWork([&] { ++launches; });
    int shown = 0;
    QObject::connect(&f.windows, &QELWindowRegistry::mainShown, [&] {
        ++shown;
        launch.runIfDue();
    });
    EXPECT_FALSE(f.windows.anyWindowShown());
    f.windows.open("main");
    f.windows.existing("main")->hide();
    f.windows.open("main");
    launch.runIfDue(); // the event loop starting later finds it spent
    EXPECT_EQ(launches, 1);
    EXPECT_EQ(shown, 2);
    EXPECT_TRUE(f.windows.anyWindowShown());
}

TEST(WindowRegistryTest, ShowSettingsSetsTheTabWhenGivenAndOnlyEverRequestsTheCheck) {
    RegistryFixture f;
    auto& navigation = QELSettingsNavigation::shared();
    f.windows.showSettings(Tab::advanced, true);
    ASSERT_NE(f.windows.existing("settings"), nullptr);
    EXPECT_TRUE(f.windows.existing("settings")->isVisible());
    EXPECT_TRUE(f.windows.anyWindowShown()); // a reopen now brings back the main window
    f.windows.existing("settings")->hide();
    f.windows.showSettings(std::nullopt, false);
    EXPECT_TRUE(f.windows.existing("settings")->isVisible());
    EXPECT_EQ(navigation.tab(), Tab::advanced);
    EXPECT_TRUE(navigation.checkSetup());

    f.windows.showSettings(Tab::input, false);
    EXPECT_EQ(navigation.tab(), Tab::input);
    EXPECT_TRUE(navigation.checkSetup());
}

TEST(WindowRegistryTest, AMainWindowIsOneWhoseNameBeginsWithMain) {
    const struct {
        const char* name;
        bool main;
    } cases[] = {{"main", true},     {"main-2", true}, {"mainWindow", true},
                 {"notmain", false}, {"", false},      {"Main", false}};
    for (const auto& c : cases) {
        QWidget window;
        window.setObjectName(c.name);
        EXPECT_EQ(QELWindowRegistry::isMainWindow(window), c.main) << c.name;
    }
}

TEST(WindowRegistryTest, ReopenShowsTheMainWindowOnceThenBringsTheSameOneBackWhateverItsState) {
    CapturedLog captured;
    RegistryFixture f;
    EXPECT_EQ(QELIntake::reopen(f.windows), QELIntake::Reopen::showedDefault);
    QWidget& main = *f.windows.existing("main");
    EXPECT_TRUE(main.isVisible());
    // Shown: the desktop may have minimised it without a word, or others may cover it.
    EXPECT_EQ(QELIntake::reopen(f.windows), QELIntake::Reopen::broughtBack);
    EXPECT_TRUE(main.isVisible());

    main.showMinimized();
    ASSERT_TRUE(main.isMinimized());
    EXPECT_EQ(QELIntake::reopen(f.windows), QELIntake::Reopen::broughtBack);
    EXPECT_FALSE(main.isMinimized());
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(f.windows.existing("main"), &main);
    // The checks that follow end on their own.
    EXPECT_TRUE(spinUntil([&] { return f.windows.runningChecks() == 0; }));
    EXPECT_EQ(captured.log->count("[qel] reopen: bringing the main window back"), 2u);
    EXPECT_EQ(captured.log->count("[qel] reopen: showing the main window"), 1u);
}
