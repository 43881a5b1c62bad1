#include "MenuTestKit.h"
#include "UiTestKit.h"

#include "ui/menu/QELMenuActionQueue.h"

#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>

namespace lumivane {
namespace {

using V = std::vector<std::string>;

// The orders in which the menu's closing and an item's action can arrive, with a schedule that
// records what it is given.
TEST(MenuActionQueue, RunsTheLastChoiceAfterTheMenuClosed) {
    struct Case {
        const char* events; // o: opened, c: closed, 1/2: an item chosen
        V started;          // what was scheduled, in order, after all events
    };
    const std::vector<Case> cases{
        {"oc1", {"1"}},  // closes, then the action arrives
        {"o1c", {"1"}},  // the action first, then the close
        {"o12c", {"2"}}, // two before the close: the later one
        {"o1oc", {}},    // opened again while pending: dropped
        {"1", {"1"}},    // never marked open
        {"oc", {}},      // nothing pending
        {"o1c2", {"1", "2"}},
    };
    for (const auto& c : cases) {
        V started;
        QELMenuActionQueue queue([&](QELMenuWork work) { work(); });
        for (const char* e = c.events; *e; ++e) {
            if (*e == 'o')
                queue.opened();
            else if (*e == 'c')
                queue.closed();
            else
                queue.run([&started, name = std::string(1, *e)] { started.push_back(name); });
        }
        EXPECT_EQ(started, c.started) << c.events;
        EXPECT_FALSE(queue.hasPending()) << c.events;
    }
}

TEST(MenuActionQueue, NextTurnNeverRunsInsideTheCall) {
    bool ran = false;
    QELMenuActionQueue::nextTurn([&] { ran = true; });
    EXPECT_FALSE(ran);
    testkit::turn();
    EXPECT_TRUE(ran);
}

// Through the tray's menu: a submenu's choice waits while the menu is open and runs once after it
// closed; another menu's opening and closing leave the queue alone; an item without work is ignored.
TEST(MenuActionQueue, TheStatusMenuHandsItsItemsOver) {
    testkit::MenuRig rig({.phase = QELPhase::connected(testkit::receiver("A"))});
    rig.make();
    QMenu& menu = rig.open();
    testkit::item(menu, "sound.both")->trigger();
    testkit::item(menu, "settings")->trigger();
    QMenu other;
    rig.menu->menuDidClose(other);
    EXPECT_TRUE(rig.menu->actionQueue().isOpen());
    EXPECT_TRUE(rig.scheduled.empty());
    QAction bare("bare");
    rig.menu->runMenuAction(bare);
    rig.close();
    ASSERT_EQ(rig.scheduled.size(), 1u);
    rig.runScheduled();
    EXPECT_EQ(rig.calls, V{"showSettings"});

    // The real schedule: after the close, on a later turn.
    QELStatusMenu::Options options;
    options.trayOnScreen = [] { return true; };
    options.menuOverDBus = false;
    QELStatusMenu real(rig.model, rig.recording(), options);
    rig.calls.clear();
    Q_EMIT real.menu()->aboutToShow();
    testkit::item(*real.menu(), "settings")->trigger();
    Q_EMIT real.menu()->aboutToHide();
    EXPECT_TRUE(rig.calls.empty());
    testkit::turn();
    EXPECT_EQ(rig.calls, V{"showSettings"});
}

} // namespace
} // namespace lumivane
