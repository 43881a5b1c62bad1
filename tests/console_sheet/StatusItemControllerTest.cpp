// The console status-item controller on a detached menu: its items for zero, one and two
// connected sessions (real connections to two test receivers on loopback), the brightness
// slider, the toggle row, the submenu, commands that wait for the menu to close, and pictures.
#include "ServiceTestKit.h"
#include "TestReceiver.h"
#include "console/statusitem/KGDisplaySenderStatusItemController.h"
#include "platform/sim/SimPowerEvents.h"
#include "secure/qel_secure.h"
#include "support/KGLocalizationStore.h"
#include "testing/EventLoop.h"
#include "testing/GuiTestKit.h"
#include "testing/PrivateNetwork.h"
#include "ui/menu/KGMenuSliderTarget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QTest>
#include <QWidgetAction>
#include <gtest/gtest.h>

using namespace lumivane;
using namespace lumivane::testkit;

namespace {

class StatusItem : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(qel_sec_global_init(), 0);
        f.defaults->setString("qv.kgdisplaysender.language", "english");
        f.neighbours->networkLink = true;
        f.neighbours->interfaces = {{"lo", "127.0.0.1", KGTransportKind::networkLink}};
        f.sessionEnvironment.powerEvents = std::make_shared<SimPowerEvents>();
    }
    void TearDown() override {
        controller.reset();
        model.reset();
        for (auto& receiver : receivers)
            receiver->stop();
    }

    // Two receivers on one port at two loopback addresses, as two machines would be.
    void startReceivers() {
        uint16_t port = testkit::hasPrivateNetwork() ? KGDisplaySenderSession::kReceiverPort : 0;
        for (const char* address : {"127.0.0.1", "127.0.0.2"}) {
            testreceiver::TestReceiverOptions options;
            options.bindAddress = address;
            options.port = port;
            options.decodeVideo = false;
            options.keystoreService = std::string("com.vellacor.lumivane.test-receiver.") + address;
            receivers.push_back(std::make_unique<testreceiver::TestReceiver>(options));
            std::string error;
            auto bound = receivers.back()->start(&error);
            ASSERT_TRUE(bound) << error;
            port = *bound;
        }
        f.sessionEnvironment.receiverPort = port;
    }
    // Connects session `index` to receiver `index`, pairing with the code it shows, and waits for
    // the receiver's display profile, which sets what the receiver supports: a test's own setting
    // made before it arrives would be overwritten.
    bool connect(size_t index) {
        auto& session = f.session(index);
        session.setTransportKind(KGTransportKind::networkLink);
        session.setLocalInterfaceIP("127.0.0.1");
        session.setReceiverIP(index == 0 ? "127.0.0.1" : "127.0.0.2");
        session.connect();
        spinUntil([&] {
            if (session.qelSecurity().kind() == QELSecurityState::Kind::needsCode &&
                !receivers[index]->offeredCode().empty())
                session.qelSubmitPairingCode(receivers[index]->offeredCode());
            return (session.isConnected() && session.activeProfile()) ||
                   session.statusState().kind() == KGDisplaySenderStatusState::Case::connectionFailed;
        });
        return session.isConnected() && session.activeProfile();
    }

    void makeController() {
        model = std::make_unique<KGConsoleModel>(f.service());
        controller = std::make_unique<KGDisplaySenderStatusItemController>(*model, menu);
    }
    // What the open menu holds, one entry per item: a title, "—" for a separator, "[name]" for
    // a row, with " (off)" for a disabled item.
    QStringList items() {
        Q_EMIT menu.aboutToShow();
        QStringList out;
        for (QAction* action : menu.actions()) {
            if (action->isSeparator())
                out << "—";
            else if (qobject_cast<QWidgetAction*>(action))
                out << "[" + action->objectName() + "]";
            else
                out << action->text() + (action->isEnabled() ? "" : " (off)");
        }
        return out;
    }
    QAction* item(const char* name) {
        for (QAction* action : menu.actions())
            if (action->objectName() == name) return action;
        return nullptr;
    }
    static QString en(const char* key) {
        return QString::fromStdString(
            KGLocalizationStore::shared().string(key, KGDisplaySenderLanguage::english));
    }

    ServiceFixture f;
    std::vector<std::unique_ptr<testreceiver::TestReceiver>> receivers;
    QMenu menu;
    std::unique_ptr<KGConsoleModel> model;
    std::unique_ptr<KGDisplaySenderStatusItemController> controller;
};

} // namespace

TEST_F(StatusItem, TheMenuFollowsHowManySessionsAreConnected) {
    startReceivers();
    f.service().addSession();
    makeController();
    const QString summary0 = QString::fromStdString(f.service().summaryStatusText());
    const QStringList commands{en("sender.menu.show_main_window"), en("sender.button.add_session")};
    EXPECT_EQ(items(), QStringList({"Lumivane (off)", summary0 + " (off)", "—"}) + commands +
                           QStringList({en("sender.button.stop_all") + " (off)", "Connection info",
                                        en("sender.menu.hide_top_bar_icon"), "—", en("sender.menu.quit")}));

    ASSERT_TRUE(connect(0));
    f.session(0).setReceiverSupportsTrueTone(true);
    QStringList one = items();
    EXPECT_EQ(one.mid(2, 4), QStringList({"—", "[brightness]", "[toggles]", "—"}))
        << one.join(" | ").toStdString();
    EXPECT_EQ(one[6 + 2], en("sender.button.stop_all")) << "enabled while connected";
    ASSERT_EQ(controller->toggleRows().size(), 1u);
    EXPECT_EQ(controller->toggleRows()[0]->buttons().size(), 1u) << "True Tone alone";
    EXPECT_EQ(controller->toggleRows()[0]->findChild<QLabel*>("toggleTitle")->width(), 272);

    ASSERT_TRUE(connect(1));
    f.session(1).setReceiverSupportsNightShift(true);
    f.session(1).setReceiverSupportsTrueTone(true);
    QStringList two = items();
    EXPECT_EQ(two.mid(2, 8), QStringList({"—", "Session 1 (off)", "[brightness]", "[toggles]",
                                          "Session 2 (off)", "[brightness]", "[toggles]", "—"}))
        << two.join(" | ").toStdString();
    EXPECT_EQ(controller->sliderTargets().size(), 2u);
    ASSERT_EQ(controller->toggleRows().size(), 2u);
    EXPECT_EQ(controller->toggleRows()[1]->buttons().size(), 2u);

    // The submenu names every session with its status line.
    QMenu* info = item("connectionInfo")->menu();
    ASSERT_TRUE(info);
    QStringList lines;
    for (QAction* action : info->actions()) {
        EXPECT_FALSE(action->isEnabled());
        lines << action->text();
    }
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith("This computer: lo · 127.0.0.1")) << lines[0].toStdString();
    EXPECT_EQ(lines[1], "Session 1: " + QString::fromStdString(f.session(0).statusText()));
    EXPECT_EQ(lines[2], "Session 2: " + QString::fromStdString(f.session(1).statusText()));

    f.service().stopAll();
    spinUntil([&] { return !f.service().anyConnected(); });
}

TEST_F(StatusItem, TheSliderAndTheTogglesDriveTheirSession) {
    startReceivers();
    makeController();
    ASSERT_TRUE(connect(0));
    auto& session = f.session(0);
    session.setReceiverSupportsNightShift(true);
    session.setReceiverSupportsTrueTone(true);
    items();
    auto* slider = static_cast<QWidgetAction*>(item("brightness"))->defaultWidget()->findChild<QSlider*>();
    ASSERT_TRUE(slider);
    std::vector<double> sent;
    QObject::connect(&session, &KGDisplaySenderSession::changed, &menu, [&] {
        if (sent.empty() || sent.back() != session.brightness()) sent.push_back(session.brightness());
    });
    slider->setValue(0);
    slider->setValue(KGMenuSliderTarget::kSteps / 2);
    slider->setValue(KGMenuSliderTarget::kSteps);
    EXPECT_EQ(sent, (std::vector<double>{0.0, 0.5, 1.0}));

    KGMenuToggleRowView& row = *controller->toggleRows()[0];
    QAbstractButton* nightShift = row.buttons()[0];
    EXPECT_FALSE(nightShift->isChecked());
    EXPECT_EQ(row.stateField(0)->text(), "Off");
    nightShift->click();
    EXPECT_TRUE(nightShift->isChecked());
    EXPECT_EQ(row.stateField(0)->text(), "On");
    EXPECT_TRUE(session.nightShiftEnabled());
    nightShift->click();
    EXPECT_FALSE(session.nightShiftEnabled());
    EXPECT_EQ(row.stateField(0)->text(), "Off");
    row.tapped(7);
    row.tapped(-1);
    EXPECT_FALSE(session.trueToneEnabled()) << "taps outside the row are ignored";
    session.stop(false);
}

TEST_F(StatusItem, AClickedCommandRunsOnceAfterTheMenuHasClosed) {
    makeController();
    const auto openMenu = [&] {
        menu.popup(QPoint(0, 0));
        QApplication::processEvents();
        EXPECT_TRUE(menu.isVisible());
    };
    // The person's click on the item, as the menu receives it.
    const auto click = [&](const char* name) {
        QAction* action = item(name);
        EXPECT_TRUE(action);
        QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(action).center());
    };

    openMenu();
    click("addSession");
    EXPECT_FALSE(menu.isVisible());
    EXPECT_EQ(f.service().sessions().size(), 1u) << "not inside the menu's handling of the click";
    QApplication::processEvents();
    EXPECT_EQ(f.service().sessions().size(), 2u) << "one session added, at once after the close";
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    EXPECT_EQ(f.service().sessions().size(), 2u) << "exactly once";

    // A close without a choice runs nothing, now or at a later close.
    openMenu();
    QTest::keyClick(&menu, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(menu.isVisible());
    openMenu();
    menu.hide();
    QApplication::processEvents();
    EXPECT_EQ(f.service().sessions().size(), 2u);
    EXPECT_TRUE(f.service().showsMenuBarIcon());

    openMenu();
    click("hideStatusItem");
    QApplication::processEvents();
    EXPECT_FALSE(f.service().showsMenuBarIcon());
    EXPECT_FALSE(controller->hasPendingAction());
}

TEST_F(StatusItem, CtrlQQuitsWhileTheMenuIsOpen) {
    makeController();
    menu.popup(QPoint(0, 0));
    ASSERT_TRUE(spinUntil([&] { return menu.isVisible(); }));
    EXPECT_EQ(item("quitApp")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    QTest::keyClick(&menu, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(menu.isVisible()) << "the key closes the menu as a click would";
    EXPECT_EQ(f.neighbours->terminations, 0) << "not inside the menu's handling of the key";
    EXPECT_TRUE(spinUntil([&] { return f.neighbours->terminations == 1; }));

    // Another key leaves the menu open and chooses nothing.
    menu.popup(QPoint(0, 0));
    ASSERT_TRUE(spinUntil([&] { return menu.isVisible(); }));
    QTest::keyClick(&menu, Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(menu.isVisible());
    menu.hide();
    QApplication::processEvents();
    EXPECT_FALSE(controller->hasPendingAction());
}

// The person opens "Connection info" (or a submenu made within it while the menu is open) and
// presses Ctrl+Q there: the open submenu has the keyboard, and the key still chooses Quit.
TEST_F(StatusItem, CtrlQQuitsFromAnOpenSubmenu) {
    makeController();
    const auto openSubmenu = [](QMenu& in, QAction& entry) {
        QTest::mouseClick(&in, Qt::LeftButton, {}, in.actionGeometry(&entry).center());
        return spinUntil([&] { return entry.menu()->isVisible(); });
    };
    for (const bool deeper : {false, true}) {
        SCOPED_TRACE(deeper ? "a submenu made while the menu is open" : "connection info");
        menu.popup(QPoint(0, 0));
        ASSERT_TRUE(spinUntil([&] { return menu.isVisible(); }));
        int quits = 0;
        QObject::connect(item("quitApp"), &QAction::triggered, [&] { ++quits; });
        QAction* info = item("connectionInfo");
        ASSERT_TRUE(info && info->menu());
        ASSERT_TRUE(openSubmenu(menu, *info));
        QMenu* open = info->menu();
        if (deeper) {
            QMenu* later = open->addMenu("Later");
            later->addAction("Row");
            ASSERT_TRUE(openSubmenu(*open, *later->menuAction()));
            open = later;
        }
        ASSERT_EQ(QApplication::activePopupWidget(), open) << "the submenu has the keyboard";
        QTest::keyClick(open, Qt::Key_Q, Qt::ControlModifier);
        EXPECT_EQ(quits, 1);
        EXPECT_FALSE(open->isVisible());
        EXPECT_FALSE(menu.isVisible()) << "the key closes every open menu as a click would";
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_TRUE(spinUntil([&] { return !controller->hasPendingAction(); }));
    }
    EXPECT_TRUE(spinUntil([&] { return f.neighbours->terminations == 1; })); // the service quits once
}

TEST_F(StatusItem, ShowWindowsBringsEveryWindowForwardAlsoOneThePersonClosed) {
    makeController();
    QWidget main;
    main.setWindowTitle("main");
    QWidget settings;
    settings.setWindowTitle("settings");
    QWidget neverShown; // made, never put on the desktop: no window of the person's
    QWidget hud(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    for (QWidget* window : {&main, &settings, &hud})
        window->show();
    ASSERT_TRUE(spinUntil([&] { return main.isVisible() && settings.isVisible() && hud.isVisible(); }));
    main.close();
    hud.hide();
    settings.showMinimized();
    QApplication::processEvents();
    ASSERT_FALSE(main.isVisible());

    menu.popup(QPoint(0, 0));
    ASSERT_TRUE(spinUntil([&] { return menu.isVisible(); }));
    QAction* show = item("showMainWindow");
    ASSERT_TRUE(show);
    QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(show).center());
    EXPECT_TRUE(spinUntil([&] { return main.isVisible() && !settings.isMinimized(); }));
    EXPECT_TRUE(settings.isVisible());
    EXPECT_FALSE(neverShown.isVisible());
    EXPECT_FALSE(hud.isVisible()) << "a tool window is not one the person brings forward";
}

TEST_F(StatusItem, PicturesOfTheMenuInBothLanguages) {
    startReceivers();
    f.service().addSession();
    ASSERT_TRUE(connect(0));
    ASSERT_TRUE(connect(1));
    for (size_t i = 0; i < 2; ++i) {
        f.session(i).setReceiverSupportsNightShift(true);
        f.session(i).setReceiverSupportsTrueTone(true);
    }
    f.session(1).setTrueToneEnabled(true);
    makeController();
    for (auto language : {KGDisplaySenderLanguage::english, KGDisplaySenderLanguage::chinese}) {
        f.service().setLanguage(language);
        menu.popup(QPoint(0, 0));
        QApplication::processEvents();
        const QImage picture = menu.grab().toImage();
        menu.hide();
        QApplication::processEvents();
        EXPECT_GT(picture.height(), 300);
        EXPECT_GE(picture.width(), 300);
        const QString name = language == KGDisplaySenderLanguage::english ? "en" : "zh";
        testkit::saveShot(picture, "status-item-menu-" + name + ".png");
        const QString nightShift =
            language == KGDisplaySenderLanguage::english ? "Night Shift" : QString::fromUtf8("夜览");
        EXPECT_EQ(controller->toggleRows()[0]->findChild<QLabel*>("toggleTitle")->text(), nightShift);
    }
    f.service().stopAll();
    spinUntil([&] { return !f.service().anyConnected(); });
}
