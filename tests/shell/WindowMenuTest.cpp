// The main window's menu button, on a real X server with a window manager: where no tray host
// shows the icon, the window carries the tray menu's items; a tray that comes takes the button
// away. The menu is the status menu's own, opened and chosen from as a person does.
#include "../ui/UiTestKit.h"
#include "WindowManagerClose.h"

#include "model/QELSenderModel.h"
#include "shell/QELShellHooks.h"
#include "shell/QELWindowRegistry.h"
#include "testing/EventLoop.h"
#include "testing/WindowManager.h"
#include "ui/kit/QELPalette.h"
#include "ui/main/QELMainView.h"
#include "ui/menu/QELStatusMenu.h"

#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

using namespace lumivane;
using namespace lumivane::testkit;

namespace {

// The main window over a preview model, its menu button's items from a status menu with the
// platform's own tray check unless `trayOnScreen` answers instead; "Settings…" opens the settings
// window.
struct WindowWithMenu {
    explicit WindowWithMenu(QELSenderModel::Preview preview, std::function<bool()> trayOnScreen = {})
        : model(preview), windows([] { return KGDisplaySenderLanguage::english; }, [this] { ++quits; }) {
        windows.showViewsOf(model);
        QELStatusMenuActions actions = QELStatusMenuActions::forModel(model);
        actions.showSettings = [this] { windows.open("settings"); };
        QELStatusMenu::Options options;
        options.menuOverDBus = false;
        options.trayOnScreen = std::move(trayOnScreen);
        status = std::make_unique<QELStatusMenu>(model, std::move(actions), options);
        windows.setMenuAdopter([this](QMenu& menu) { status->adopt(menu); });
    }
    ~WindowWithMenu() {
        // The windows go before the status menu that built their menus.
        for (const char* id : {"main", "settings"})
            if (QWidget* window = windows.existing(id)) window->hide();
    }

    QToolButton* button() { return windows.window("main").findChild<QToolButton*>("menuButton"); }
    bool buttonShows() {
        QToolButton* b = button();
        return b && b->isVisibleTo(&windows.window("main"));
    }
    bool settingsShown() {
        QWidget* settings = windows.existing("settings");
        return settings && settings->isVisible();
    }

    int quits = 0;
    QELSenderModel model;
    QELWindowRegistry windows;
    std::unique_ptr<QELStatusMenu> status;
};

QELSenderModel::Preview connectedFirstTime() {
    QELSenderModel::Preview preview;
    preview.phase = QELPhase::connected(receiver("Studio Display"));
    preview.firstConnection = true;
    return preview;
}

// Presses the menu button; `inMenu` runs once its menu is open (the button's menu runs its own
// loop until it closes).
void pressMenuButton(QToolButton& button, std::function<void(QMenu&)> inMenu) {
    QMenu* menu = button.findChild<QMenu*>("windowMenu");
    ASSERT_NE(menu, nullptr);
    QTimer::singleShot(0, [menu, inMenu = std::move(inMenu)] {
        ASSERT_TRUE(spinUntil([&] { return menu->isVisible(); }));
        inMenu(*menu);
    });
    QTest::mouseClick(&button, Qt::LeftButton);
}

QAction* itemNamed(QMenu& menu, const char* name) {
    for (QAction* action : menu.actions())
        if (action->objectName() == name) return action;
    return nullptr;
}

class Trayer {
public:
    bool start() {
        return startTrayPanel(process_, false) &&
               spinUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, std::chrono::seconds(20));
    }
    ~Trayer() { stopWindowManager(process_); }

private:
    TiedProcess process_;
};

// The desktop as it stands, with the open menu, as a PNG in the shots folder.
void shoot(const QString& name) {
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    EXPECT_TRUE(hasContent(shot)) << name.toStdString();
    saveShot(shot, name + ".png");
}

} // namespace

TEST(WindowMenuTest, WithoutATrayTheHeaderMenuOpensTheSettingsAndATrayThatComesTakesItAway) {
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "a tray host is already on this desktop";
    WindowWithMenu w(connectedFirstTime());
    ASSERT_TRUE(spinUntil([&] { return w.model.menuBarIconHidden(); }));
    w.windows.open("main");
    ASSERT_TRUE(spinUntil([&] { return w.buttonShows(); }));
    // The tips say where the controls are now, and name no icon.
    const QString tips = visibleTexts(w.windows.window("main")).join("\n");
    EXPECT_TRUE(tips.contains("menu button at the top of this window")) << tips.toStdString();

    QStringList items;
    pressMenuButton(*w.button(), [&](QMenu& menu) {
        for (QAction* action : menu.actions())
            if (!action->isSeparator()) items << action->text();
        QAction* settings = itemNamed(menu, "settings");
        ASSERT_NE(settings, nullptr);
        QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(settings).center());
    });
    EXPECT_TRUE(items.contains("Settings…")) << items.join(" | ").toStdString();
    EXPECT_TRUE(items.contains("Quit Lumivane")) << items.join(" | ").toStdString();
    EXPECT_TRUE(items.contains("Picture")) << items.join(" | ").toStdString();
    EXPECT_TRUE(spinUntil([&] { return w.settingsShown(); }));

    Trayer trayer;
    ASSERT_TRUE(trayer.start());
    w.status->updatePresence(); // what the presence watch does on its next look
    EXPECT_TRUE(spinUntil([&] {
        w.status->updatePresence();
        return !w.model.menuBarIconHidden();
    }));
    EXPECT_FALSE(w.buttonShows());
}

TEST(WindowMenuTest, WithATrayTheHeaderHasNoMenuButton) {
    Trayer trayer;
    ASSERT_TRUE(trayer.start());
    WindowWithMenu w(connectedFirstTime());
    ASSERT_TRUE(spinUntil([&] {
        w.status->updatePresence();
        return w.status->trayIcon()->isVisible() && !w.model.menuBarIconHidden();
    }));
    w.windows.open("main");
    ASSERT_TRUE(spinUntil([&] { return w.windows.window("main").isVisible(); }));
    EXPECT_NE(w.button(), nullptr);
    EXPECT_FALSE(w.buttonShows());
    const QString tips = visibleTexts(w.windows.window("main")).join("\n");
    EXPECT_TRUE(tips.contains("in the system tray")) << tips.toStdString();
}

TEST(WindowMenuTest, TheShortcutsShownInTheOpenMenuChooseTheirItems) {
    // No tray, whatever this process's X connection remembers of trays that came and went before:
    // Qt keeps reporting one that announced itself after the icon was made, once it is gone.
    WindowWithMenu w(connectedFirstTime(), [] { return false; });
    ASSERT_TRUE(spinUntil([&] { return w.model.menuBarIconHidden(); }));
    w.windows.open("main");
    ASSERT_TRUE(spinUntil([&] { return w.buttonShows(); }));
    QString shown;
    bool closedByTheKeys = false;
    pressMenuButton(*w.button(), [&](QMenu& menu) {
        QAction* settings = itemNamed(menu, "settings");
        ASSERT_NE(settings, nullptr);
        shown = settings->shortcut().toString();
        QTest::keyClick(&menu, Qt::Key_Comma, Qt::ControlModifier);
        closedByTheKeys = !menu.isVisible();
        if (!closedByTheKeys) menu.close(); // so the button's menu loop ends either way
    });
    EXPECT_EQ(shown, "Ctrl+,");
    EXPECT_TRUE(closedByTheKeys);
    EXPECT_TRUE(spinUntil([&] { return w.settingsShown(); }));
}

// Without a tray the window's keys are its own commands (Ctrl+Q, Ctrl+, and Ctrl+D, as the program
// adds them), also after the menu button's menu, which shows the same keys, was opened and closed.
TEST(WindowMenuTest, WithoutATrayTheWindowKeysStillWorkAfterTheMenuWasOpened) {
    WindowWithMenu w(connectedFirstTime(), [] { return false; });
    int disconnects = 0;
    QAction settings;
    settings.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settings.setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(&settings, &QAction::triggered, [&] { w.windows.open("settings"); });
    QAction disconnect;
    disconnect.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    disconnect.setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(&disconnect, &QAction::triggered, [&] { ++disconnects; });
    w.windows.addCommand(settings);
    w.windows.addCommand(disconnect);
    ASSERT_TRUE(spinUntil([&] { return w.model.menuBarIconHidden(); }));
    QWidget& main = w.windows.window("main");
    w.windows.open("main");
    ASSERT_TRUE(spinUntil([&] { return w.buttonShows() && main.isActiveWindow(); }));

    // Where a person's key goes: the window's focus, else the window.
    const auto press = [&](Qt::Key key) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus && focus->window() == &main ? focus : &main, key, Qt::ControlModifier);
    };
    for (int round = 0; round < 2; ++round) {
        pressMenuButton(*w.button(), [](QMenu& menu) { menu.close(); });
        ASSERT_TRUE(spinUntil([&] { return main.isActiveWindow() && !QApplication::activePopupWidget(); }));
        press(Qt::Key_Q);
        EXPECT_EQ(w.quits, round + 1);
        press(Qt::Key_D);
        EXPECT_EQ(disconnects, round + 1);
    }
    press(Qt::Key_Comma);
    EXPECT_TRUE(spinUntil([&] { return w.settingsShown(); }));
}

// A panel that was up once and went (it crashed), then comes again and goes again: without it the
// button shows, with it the icon docks and the button goes, and once it has gone the button is
// back and opens the menu, without waiting for the next look. Qt alone keeps reporting a tray
// that was there once.
TEST(WindowMenuTest, ATrayThatGoesAwayBringsTheMenuButtonBack) {
    {
        Trayer earlier;
        ASSERT_TRUE(earlier.start());
    }
    for (const bool zh : {false, true}) {
        QELSenderModel model(connectedFirstTime());
        QELStatusMenu::Options options;
        options.menuOverDBus = false;
        std::unique_ptr<QELStatusMenu> status(QELShellHooks::makeMenuFollowingTray(
            model, QELStatusMenuActions::forModel(model), options, nullptr));
        QELMainActions actions = PressLog().actions();
        actions.adoptMenu = [&status](QMenu& menu) { status->adopt(menu); };
        QELMainView view(model, QELStrings(zh), actions);
        view.move(40, 40);
        view.show();
        auto* button = view.findChild<QToolButton*>("menuButton");
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(spinUntil([&] { return model.menuBarIconHidden() && button->isVisible(); }))
            << "a tray host is already here";
        {
            Trayer trayer;
            ASSERT_TRUE(trayer.start());
            ASSERT_TRUE(spinUntil([&] { return !model.menuBarIconHidden() && !button->isVisible(); }));
            // Docked: the icon's window lies in the panel along the top of the screen.
            ASSERT_TRUE(spinUntil([&] {
                const QRect icon = status->trayIcon()->geometry();
                return icon.isValid() && icon.top() < 28;
            })) << "the icon never docked";
            spinFor(std::chrono::milliseconds(300)); // drawn again
            shoot(QString("tray-docked-%1").arg(zh ? "zh" : "en"));
        }
        ASSERT_TRUE(spinUntil([&] { return model.menuBarIconHidden() && button->isVisible(); }));
        spinFor(std::chrono::milliseconds(300));
        shoot(QString("main-window-button-back-%1").arg(zh ? "zh" : "en"));
        bool opened = false;
        pressMenuButton(*button, [&](QMenu& menu) {
            opened = itemNamed(menu, "settings") != nullptr && itemNamed(menu, "quit") != nullptr;
            menu.close();
        });
        EXPECT_TRUE(opened);
        view.hide(); // before the status menu that built its menu
    }
}

// Pictures of the main window with its menu open, in both languages and both appearances.
TEST(WindowMenuTest, PicturesOfTheOpenWindowMenu) {
    for (const bool dark : {false, true}) {
        QELPalette::setDark(dark);
        QApplication::setPalette(QELPalette::palette(dark));
        for (const bool zh : {false, true}) {
            QELSenderModel::Preview preview = connectedFirstTime();
            preview.menuBarIconHidden = true;
            QELSenderModel model(preview);
            QELStatusMenu status(model,
                                 zh ? KGDisplaySenderLanguage::chinese : KGDisplaySenderLanguage::english);
            QELMainActions actions = PressLog().actions();
            actions.adoptMenu = [&status](QMenu& menu) { status.adopt(menu); };
            QELMainView view(model, QELStrings(zh), actions);
            view.move(40, 40);
            view.show();
            auto* button = view.findChild<QToolButton*>("menuButton");
            ASSERT_NE(button, nullptr);
            ASSERT_TRUE(spinUntil([&] { return button->isVisible(); }));
            spinFor(std::chrono::milliseconds(300)); // mapped and drawn
            const QString name =
                QString("main-window-menu-%1-%2").arg(zh ? "zh" : "en", dark ? "dark" : "light");
            pressMenuButton(*button, [&](QMenu& menu) {
                spinFor(std::chrono::milliseconds(300));
                shoot(name);
                menu.close();
            });
        }
    }
    QELPalette::follow();
    QApplication::setPalette(QELPalette::palette(false));
}

// Stands in for the application's handling of its quit: every window is closed, as
// QGuiApplication does before it quits, and the test's application runs on.
class QuitStandIn final : public QObject {
public:
    QuitStandIn() { QCoreApplication::instance()->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Quit || watched != QCoreApplication::instance()) return false;
        for (QWindow* window : QGuiApplication::topLevelWindows())
            if (window->handle() && !window->close()) ++refused;
        return true;
    }
    int refused = 0;
};

// Without a tray, the person's close of the main window minimises it: the program runs on
// (streaming, perhaps) and its window stays in the desktop's window list. That is the window
// manager's close and, on Wayland, the compositor's, which arrives as the program's own would;
// only the closes of the application's quit go through.
TEST(WindowMenuTest, WithoutATrayThePersonsCloseMinimisesTheMainWindow) {
    QuitStandIn quitting; // before the windows' own watch, which so hears of the quit first
    WindowWithMenu w(connectedFirstTime(), [] { return false; }); // no tray, whatever this desktop has
    ASSERT_TRUE(spinUntil([&] { return w.model.menuBarIconHidden(); }));
    w.windows.open("main");
    QWidget& main = w.windows.window("main");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));

    closeAsTheWindowManagerDoes(main);
    EXPECT_TRUE(spinUntil([&] { return main.isMinimized(); }));
    EXPECT_TRUE(main.isVisible());

    w.windows.open("main");
    ASSERT_TRUE(spinUntil([&] { return !main.isMinimized() && main.isVisible(); }));
    EXPECT_FALSE(main.close()); // as Wayland's compositor closes it
    EXPECT_TRUE(spinUntil([&] { return main.isMinimized(); }));
    EXPECT_TRUE(main.isVisible());

    w.windows.open("main");
    ASSERT_TRUE(spinUntil([&] { return !main.isMinimized() && main.isVisible(); }));
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    EXPECT_EQ(quitting.refused, 0);
    EXPECT_FALSE(main.isVisible());
    // A quit given up (as when another window stays open) leaves the rule as it was once its
    // turn of the event loop is over.
    QCoreApplication::processEvents();
    w.windows.open("main");
    ASSERT_TRUE(spinUntil([&] { return main.isVisible(); }));
    EXPECT_FALSE(main.close());
}
