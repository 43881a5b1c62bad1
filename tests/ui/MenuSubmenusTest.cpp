#include "MenuTestKit.h"
#include "UiTestKit.h"

#include "../model/ModelTestKit.h"
#include "platform/UserDefaults.h"
#include "testing/EventLoop.h"
#include "ui/menu/QELMenuSliderRow.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSlider>
#include <QTest>
#include <QWidgetAction>
#include <gtest/gtest.h>

namespace lumivane {
namespace {

using testkit::item;
using testkit::MenuRig;
using testkit::submenu;
using V = std::vector<std::string>;
using Preset = KGDisplayCapturePreset;

QELReceiver kReceiverA = testkit::receiver("A");

std::vector<QAction*> pictures(const QMenu& picture) {
    std::vector<QAction*> out;
    for (QAction* action : picture.actions())
        if (action->objectName().startsWith("picture.")) out.push_back(action);
    return out;
}

TEST(MenuSubmenus, PicturesNeedAKnownReceiver) {
    // Searching knows no receiver: every picture shown, disabled and unchecked; the modes stay.
    MenuRig unknown;
    unknown.make();
    QMenu* picture = submenu(unknown.open(), "picture");
    ASSERT_NE(picture, nullptr);
    ASSERT_FALSE(pictures(*picture).empty());
    for (QAction* action : pictures(*picture)) {
        EXPECT_FALSE(action->isEnabled());
        EXPECT_FALSE(action->isChecked());
    }
    EXPECT_TRUE(item(*picture, "extendDisplay")->isEnabled());
    EXPECT_TRUE(item(*picture, "extendDisplay")->isChecked());
    EXPECT_FALSE(item(*picture, "mirrorDisplay")->isChecked());

    MenuRig known({.phase = QELPhase::ready(kReceiverA)});
    known.make();
    picture = submenu(known.open(), "picture");
    int checked = 0;
    for (QAction* action : pictures(*picture)) {
        EXPECT_TRUE(action->isEnabled());
        checked += action->isChecked();
    }
    EXPECT_EQ(checked, 1);
    EXPECT_TRUE(item(*picture, "picture." + QString(rawValue(known.model.picture()).data()))->isChecked());
    // Neither tweak is offered without a session: the submenu ends with the modes.
    EXPECT_EQ(picture->actions().back()->objectName(), "mirrorDisplay");

    item(*picture, "picture.native5k")->trigger();
    item(*picture, "mirrorDisplay")->trigger();
    known.close();
    known.runScheduled();
    EXPECT_EQ(known.calls, V{"mode:mirror"}); // the last choice only
}

TEST(MenuSubmenus, FiveKHintFollowsTheFiveKItemWhenItFallsBehind) {
    MenuRig rig({.phase = QELPhase::ready(kReceiverA)});
    rig.make();
    EXPECT_EQ(item(rig.open(), "fiveKHint"), nullptr);
    rig.close();
    rig.model.defaults().setBool("qel.fiveK60FallsBehind", true);
    QMenu* picture = submenu(rig.open(), "picture");
    const auto actions = picture->actions();
    const auto fiveK = std::find_if(actions.begin(), actions.end(), [](QAction* x) {
        return x->objectName() == "picture.native5k60Experimental";
    });
    ASSERT_NE(fiveK, actions.end());
    ASSERT_NE(fiveK + 1, actions.end());
    QAction* hint = *(fiveK + 1);
    EXPECT_EQ(hint->objectName(), "fiveKHint");
    EXPECT_FALSE(hint->isEnabled());
    EXPECT_TRUE(hint->text().startsWith("    "));
    EXPECT_FALSE(hint->toolTip().isEmpty());

    // A receiver whose panel offers no 5K 60: no hint.
    rig.close();
    rig.model.showPreview({.phase = QELPhase::ready(kReceiverA), .lastPanelWidth = 1920});
    rig.model.setPicture(Preset::standard1080p);
    picture = submenu(rig.open(), "picture");
    if (!item(*picture, "picture.native5k60Experimental")) {
        EXPECT_EQ(item(*picture, "fiveKHint"), nullptr);
    }
}

TEST(MenuSubmenus, SoundChoicesAllEnabledOneChecked) {
    for (QELSound sound : {QELSound::onlyIMac, QELSound::both, QELSound::onlyThisMac}) {
        MenuRig rig;
        rig.model.setSound(sound);
        rig.make();
        QMenu* menu = submenu(rig.open(), "sound");
        V checked;
        for (QAction* action : menu->actions()) {
            EXPECT_TRUE(action->isEnabled());
            if (action->isChecked()) checked.push_back(action->objectName().toStdString());
        }
        EXPECT_EQ(checked, V{"sound." + std::string(rawValue(sound))});
    }
}

// The person opens Picture (or a submenu made within it while the menu is open) and presses
// Ctrl+Q there: the open submenu has the keyboard, and the key still chooses Quit.
TEST(MenuSubmenus, CtrlQQuitsFromAnOpenSubmenu) {
    const auto openSubmenu = [](QMenu& in, QAction& entry) {
        QTest::mouseClick(&in, Qt::LeftButton, {}, in.actionGeometry(&entry).center());
        return testkit::spinUntil([&] { return entry.menu()->isVisible(); });
    };
    for (const bool deeper : {false, true}) {
        SCOPED_TRACE(deeper ? "a submenu made while the menu is open" : "picture");
        MenuRig rig({.phase = QELPhase::connected(kReceiverA)});
        rig.make();
        QMenu& menu = *rig.menu->menu();
        menu.popup(QPoint(0, 0));
        ASSERT_TRUE(testkit::spinUntil([&] { return menu.isVisible(); }));
        QAction* picture = item(menu, "picture");
        ASSERT_TRUE(picture && picture->menu());
        ASSERT_TRUE(openSubmenu(menu, *picture));
        QMenu* open = picture->menu();
        if (deeper) {
            QMenu* later = open->addMenu("Later");
            later->addAction("Row");
            ASSERT_TRUE(openSubmenu(*open, *later->menuAction()));
            open = later;
        }
        ASSERT_EQ(QApplication::activePopupWidget(), open) << "the submenu has the keyboard";
        QTest::keyClick(open, Qt::Key_Q, Qt::ControlModifier);
        EXPECT_FALSE(menu.isVisible()) << "the key closes every open menu as a click would";
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        ASSERT_TRUE(testkit::spinUntil([&] { return !rig.scheduled.empty(); }));
        rig.runScheduled();
        EXPECT_EQ(rig.calls, V{"quit"});
    }
}

TEST(MenuSubmenus, SlidersSendWhileTheMenuIsOpen) {
    MenuRig rig({.phase = QELPhase::connected(kReceiverA)});
    rig.make();
    QMenu& menu = rig.open();
    auto* row = qobject_cast<QWidgetAction*>(item(menu, "brightnessRow"));
    ASSERT_NE(row, nullptr);
    auto* slider = row->defaultWidget()->findChild<QSlider*>("menuSlider");
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->value(), 1000); // a preview's brightness is full
    slider->setValue(500);
    EXPECT_EQ(rig.calls, V{"brightness:0.5"});
    EXPECT_TRUE(rig.scheduled.empty());
    EXPECT_EQ(rig.menu->sliderTargets().size(), 2u);
    auto* volume = qobject_cast<QWidgetAction*>(item(menu, "volumeRow"));
    volume->defaultWidget()->findChild<QSlider*>("menuSlider")->setValue(250);
    EXPECT_EQ(rig.calls.back(), "volume:0.25");
}

// Where the tray draws the menu from D-Bus, each slider is two plain steps of 1/16 that act
// after the menu closed.
TEST(MenuSubmenus, SlidersBecomeStepsOverDBus) {
    MenuRig rig({.phase = QELPhase::connected(kReceiverA)});
    rig.make(true);
    QMenu& menu = rig.open();
    EXPECT_EQ(item(menu, "brightnessRow"), nullptr);
    EXPECT_EQ(item(menu, "brightness.down")->text(), "Brightness − (100%)");
    EXPECT_EQ(item(menu, "brightness.up")->text(), "Brightness +");
    rig.close();
    item(menu, "brightness.down")->trigger();
    item(menu, "volume.up")->trigger();
    rig.runScheduled();
    EXPECT_EQ(rig.calls, (V{"brightness:0.9375", "volume:0.5625"}));
    EXPECT_TRUE(rig.menu->sliderTargets().empty());
}

// With a real session: each toggle turns to the opposite of what it showed when built, even when
// the receiver reported a change since, and tells the model's watchers.
TEST(MenuSubmenus, NightShiftAndTrueToneTurnFromWhatTheyShowed) {
    testkit::ModelFixture fixture;
    QELSenderModel& model = fixture.start();
    auto& session = fixture.session();
    session.setReceiverSupportsNightShift(true);
    session.setStatus(
        KGDisplaySenderStatusState::captureActive("", "", KGDisplayCaptureSource::extendedDesktop));
    model.refresh();

    QELStatusMenu::Options options;
    std::vector<QELMenuWork> scheduled;
    options.schedule = [&](QELMenuWork work) { scheduled.push_back(std::move(work)); };
    options.trayOnScreen = [] { return true; };
    options.menuOverDBus = false;
    QELStatusMenu status(model, QELStatusMenuActions::forModel(model), options);
    Q_EMIT status.menu()->aboutToShow();
    QMenu* picture = submenu(*status.menu(), "picture");
    ASSERT_NE(item(*picture, "nightShift"), nullptr);
    EXPECT_FALSE(item(*picture, "nightShift")->isChecked());
    EXPECT_EQ(item(*picture, "trueTone"), nullptr);
    const auto actions = picture->actions();
    EXPECT_TRUE(actions[actions.size() - 2]->isSeparator());

    item(*picture, "nightShift")->trigger();
    session.setNightShiftEnabled(true); // the receiver reported a change meanwhile
    Q_EMIT status.menu()->aboutToHide();
    int changes = 0;
    QObject::connect(&model, &QELSenderModel::changed, [&] { ++changes; });
    ASSERT_EQ(scheduled.size(), 1u);
    scheduled.front()();
    EXPECT_TRUE(session.nightShiftEnabled()); // on, as the unchecked item promised
    EXPECT_GE(changes, 1);
}

} // namespace
} // namespace lumivane
