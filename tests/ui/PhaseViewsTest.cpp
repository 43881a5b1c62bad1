// The phase views the main window builds itself: their texts, buttons and the calls they make.
#include "UiTestKit.h"
#include "platform/SessionBackend.h"
#include "testing/ReducedMotion.h"
#include "ui/kit/QELPhaseLayout.h"
#include "ui/kit/QELSymbol.h"
#include "ui/kit/QELSymbolArt.h"
#include "ui/main/QELMainView.h"
#include "ui/main/QELPhasePage.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace lumivane {
namespace {

using testkit::receiver;

struct Views : ::testing::Test {
    QELSenderModel model{QELSenderModel::Preview{}};
    testkit::PressLog log;
    std::unique_ptr<QELMainView> view;

    void SetUp() override { testkit::setReducedMotion(true); }
    void TearDown() override { testkit::setReducedMotion(false); }

    QELMainView& at(QELSenderModel::Preview preview, bool zh = false) {
        model.showPreview(preview);
        if (!view) view = std::make_unique<QELMainView>(model, QELStrings(zh), log.actions());
        return *view;
    }
    QELMainView& at(QELPhase phase, bool zh = false) {
        QELSenderModel::Preview preview;
        preview.phase = std::move(phase);
        return at(preview, zh);
    }
    QPushButton* button(const char* name) {
        return testkit::shownChild<QPushButton>(*view->phaseView(), name);
    }
    QStringList texts() { return testkit::visibleTexts(*view->phaseView()); }
    QStringList buttons() {
        QStringList out;
        for (auto* b : view->phaseView()->findChildren<QPushButton*>())
            if (b->isVisibleTo(view->phaseView())) out << b->objectName();
        return out;
    }
};

// The search shows the link it looks over, back and forth in the same page: the cable's picture
// with the adapter an older receiver needs, or the network's picture and no word of a cable.
TEST_F(Views, SearchingShowsThePictureAndHintOfItsLink) {
    const struct Shown {
        const char* step;
        const char* hint;
        const char* picture;
    } cable[] = {{"Connect the two computers with a Thunderbolt cable.",
                  "Your receiver appears here by itself. A 2014 or 2015 iMac needs Apple’s Thunderbolt 3 "
                  "(USB-C) to Thunderbolt 2 Adapter.",
                  "cable.connector.horizontal"},
                 {"用雷雳线连接两台电脑。",
                  "接收端会自己出现在这里。2014、2015 款 iMac 需要 Apple 雷雳 3 (USB-C) 至雷雳 2 转换器。",
                  "cable.connector.horizontal"}},
      network[] = {{"Connect the two computers to the same network.", "Your receiver appears here by itself.",
                    "network"},
                   {"把两台电脑接入同一个网络。", "接收端会自己出现在这里。", "network"}};
    for (const bool zh : {false, true}) {
        view.reset();
        for (const bool overNetwork : {false, true, false}) {
            SCOPED_TRACE(std::string(zh ? "zh" : "en") + (overNetwork ? " network" : " cable"));
            QELSenderModel::Preview preview;
            preview.phase = QELPhase::searching();
            preview.overNetwork = overNetwork;
            at(preview, zh);
            const Shown& shown = (overNetwork ? network : cable)[zh];
            EXPECT_TRUE(texts().contains(shown.step)) << texts().join("|").toStdString();
            EXPECT_TRUE(texts().contains(shown.hint)) << texts().join("|").toStdString();
            if (overNetwork) {
                EXPECT_FALSE(texts().join("|").contains(zh ? "雷雳" : "Thunderbolt"));
            }
            QStringList pictures;
            for (auto* symbol : view->phaseView()->findChildren<QELSymbol*>())
                if (symbol->isVisibleTo(view->phaseView())) pictures << symbol->name();
            EXPECT_EQ(pictures.join(" ").toStdString(),
                      std::string("laptopcomputer ") + shown.picture + " desktopcomputer");
            for (const QString& picture : pictures)
                EXPECT_FALSE(qelSymbolArt(picture).isEmpty()) << picture.toStdString(); // one the kit draws
        }
    }
}

TEST_F(Views, ChooseRowsConnectTheirOwnReceiverEvenWithEqualNames) {
    QELReceiver second = receiver("Desk");
    second.id = "receiver:other";
    at(QELPhase::choose({receiver("Desk", "Cable"), second}));
    EXPECT_TRUE(texts().contains("Cable"));
    EXPECT_EQ(texts().count("Desk"), 2);
    QTest::mouseClick(button("useAsDisplay1"), Qt::LeftButton);
    EXPECT_EQ(log.calls, std::vector<std::string>{"connect:receiver:other"});
}

TEST_F(Views, ReadyWithoutDetailShowsTitleAndButtonOnly) {
    at(QELPhase::ready(receiver("Kitchen & Co <b>")));
    EXPECT_EQ(texts(), (QStringList{"Kitchen & Co <b>", "Use as Display"}));
    EXPECT_EQ(view->phaseView()->findChild<QLabel*>("title")->textFormat(), Qt::PlainText);
}

TEST_F(Views, ReadyOnAWaylandDesktopWithoutVirtualMonitorsSaysTheReceiverOnlyMirrorsOnceThePersonAllowsIt) {
    const QString en = "This Wayland desktop makes no virtual monitor: the receiver can only mirror this "
                       "computer's screen, once you allow it in the desktop's sharing dialog.";
    const QString zh =
        "这个 Wayland 桌面不提供虚拟显示器：接收端只能镜像本机屏幕，且需要你先在桌面的共享对话框中允许。";
    for (auto backend : {SessionBackend::x11, SessionBackend::gnomeWayland, SessionBackend::otherWayland}) {
        setCurrentSessionBackend(backend);
        for (bool chinese : {false, true}) {
            view.reset();
            at(QELPhase::ready(receiver("Studio Display")), chinese);
            const bool said = texts().contains(chinese ? zh : en);
            EXPECT_EQ(said, backend == SessionBackend::otherWayland) << int(backend) << chinese;
            if (backend != SessionBackend::otherWayland) continue;
            view->show();
            EXPECT_TRUE(testkit::cutTexts(*view).isEmpty())
                << testkit::cutTexts(*view).join("|").toStdString();
            const QImage image = testkit::render(*view, 2.0);
            EXPECT_TRUE(testkit::hasContent(image));
            image.save(testkit::shotsFolder() +
                       QString("/%1-main-ready-portal-only.png").arg(chinese ? "zh" : "en"));
        }
    }
    setCurrentSessionBackend(SessionBackend::x11);
}

// The page that asks for the screen names what shows it on this desktop, in its title and its body:
// the X display, GNOME's screen cast on its Wayland session, or the desktop's screen-sharing dialog
// where the desktop portal shares the screen. No permission dialog is promised where there is none.
// A screen cast on the bus that does not answer is named so, as the Permissions window does; it is
// asked again by itself, so the page offers no reopening, only a log-out if it never answers; it
// says the program goes on once the compositor answers only while something does then (a start
// waits, or a session still shows).
TEST_F(Views, ThePermissionPageNamesWhatShowsTheScreenHere) {
    QELDesktopPlaces gnomeWayland;
    gnomeWayland.gnomeWayland = gnomeWayland.gnome = true;
    QELDesktopPlaces portal;
    portal.portal = true;
    const struct {
        const char* name;
        QELDesktopPlaces places;
        const char* en;
        const char* zh;
        const char* enBody; // a part of the body
        const char* zhBody;
        QELFailureCause cause = QELFailureCause::none;
        // The program goes on once the compositor answers.
        bool goesOn = false;
    } desktops[] = {
        {"x11",
         {},
         "Lumivane needs to read the X display",
         "Lumivane 需要读取 X 显示",
         "Lumivane must read the X display, and the X server does not let it",
         "但 X 服务器不允许"},
        {"gnome-wayland", gnomeWayland, "Lumivane needs GNOME’s screen cast",
         "Lumivane 需要 GNOME 的屏幕投射", "Lumivane needs GNOME’s screen cast, which is not running",
         "但它没有运行"},
        {"gnome-wayland-silent", gnomeWayland, "GNOME’s screen cast does not answer",
         "GNOME 的屏幕投射没有响应",
         "which is on the session bus but does not answer. Lumivane asks it again by itself but starts "
         "nothing: once it answers, choose Use as Display again",
         "但不会开始连接：等它响应后，请再次选择「用作显示器」", QELFailureCause::compositorSilent},
        {"gnome-wayland-silent-start-waits", gnomeWayland, "GNOME’s screen cast does not answer",
         "GNOME 的屏幕投射没有响应", "Lumivane asks it again by itself and goes on once it answers",
         "Lumivane 会自行再次询问，一旦它响应就继续", QELFailureCause::compositorSilent, true},
        {"portal", portal, "Lumivane needs the desktop portal’s screen sharing",
         "Lumivane 需要桌面门户的屏幕共享", "allow it in the desktop’s screen-sharing dialog",
         "请在桌面的屏幕共享对话框里允许"},
    };
    for (const auto& d : desktops)
        for (const bool chinese : {false, true}) {
            model.showPreview({});
            QELMainView page(model, QELStrings(chinese).in(d.places), log.actions());
            QELSenderModel::Preview preview;
            preview.phase = QELPhase::needsPermission(d.cause);
            preview.goesOnOnceReadable = d.goesOn;
            model.showPreview(preview);
            const QStringList shown = testkit::visibleTexts(*page.phaseView());
            EXPECT_EQ(shown.join("|").contains(chinese ? "一旦它响应就继续" : "goes on once it answers"),
                      d.goesOn)
                << d.name;
            EXPECT_FALSE(d.cause != QELFailureCause::none &&
                         shown.join("|").contains(chinese ? "没有运行" : "not running"))
                << d.name;
            EXPECT_TRUE(shown.contains(chinese ? d.zh : d.en)) << shown.join("|").toStdString();
            EXPECT_TRUE(shown.join("|").contains(chinese ? d.zhBody : d.enBody))
                << shown.join("|").toStdString();
            const bool silent = d.cause == QELFailureCause::compositorSilent;
            const QELTexts texts = QELTexts::englishOrChinese(chinese);
            EXPECT_TRUE(shown.contains(texts(silent ? "main.start.if_compositor_never_answers"
                                                    : "main.start.if_still_asks_after_you")))
                << shown.join("|").toStdString();
            EXPECT_EQ(shown.contains(texts("app.permission.restart")), !silent) << d.name;
            EXPECT_EQ(shown.join("|").contains(chinese ? "重新打开" : "eopen"), !silent) << d.name;
            // Whoever reads the screen here reads why it does not show.
            EXPECT_TRUE(shown.join("|").contains(chinese ? "不发往其他任何地方" : "sends it nowhere else"))
                << d.name;
            EXPECT_FALSE(shown.join("|").contains("Screen Recording")) << d.name;
            EXPECT_FALSE(shown.join("|").contains(chinese ? "需要你的允许" : "needs your permission"))
                << d.name;
            page.show();
            // As drawn: the picture takes the view's size.
            testkit::saveShot(testkit::render(page, 2.0),
                              QString("%1-main-permission-%2.png").arg(chinese ? "zh" : "en", d.name));
            EXPECT_TRUE(testkit::cutTexts(page).isEmpty()) << testkit::cutTexts(page).join("|").toStdString();
        }
}

// This computer's pairing keys are files: the refusal says which folder holds them.
TEST_F(Views, ARefusalOfThisComputersPairingKeysNamesTheirFolder) {
    for (const bool chinese : {false, true}) {
        view.reset();
        at(QELPhase::security(receiver("Studio"),
                              QELSecurityState::refused(QELSecurityRefusal::senderKeychain)),
           chinese);
        const QString said =
            QString::fromStdString(QELStrings(chinese).refused(QELSecurityRefusal::senderKeychain));
        EXPECT_TRUE(said.contains(QString::fromStdString(QELStrings::pairingKeysFolder())));
        EXPECT_TRUE(texts().contains(said)) << texts().join("|").toStdString();
        view->show();
        EXPECT_TRUE(testkit::cutTexts(*view).isEmpty()) << testkit::cutTexts(*view).join("|").toStdString();
        testkit::saveShot(testkit::render(*view, 2.0),
                          QString("%1-main-refused-sender-keychain.png").arg(chinese ? "zh" : "en"));
    }
}

TEST_F(Views, ConnectingShowsTheReconnectLineBelowTheStageWhileTheNoticeIsOn) {
    QELSenderModel::Preview preview;
    preview.phase = QELPhase::connecting(std::nullopt, QELStage::waitingForPicture);
    preview.reconnectNotice = true;
    at(preview);
    EXPECT_EQ(texts(), (QStringList{"Connecting", "Waiting for the picture",
                                    "Reconnecting to apply the change…", "Cancel"}));
    preview.reconnectNotice = false;
    at(preview);
    EXPECT_FALSE(texts().contains("Reconnecting to apply the change…"));
    view.reset();
    preview.reconnectNotice = true;
    at(preview, true);
    EXPECT_TRUE(texts().contains("正在重新连接以应用更改…"));
    EXPECT_TRUE(texts().contains("正在等待画面"));
}

TEST_F(Views, InterruptedButtonsFollowRetryingAndTheReceiver) {
    const struct {
        bool retrying;
        bool withReceiver;
        QStringList buttons;
    } cases[] = {
        {true, true, {"stop", "checkSetup"}},
        {true, false, {"stop", "checkSetup"}},
        {false, true, {"tryAgain", "checkSetup"}},
        {false, false, {"checkSetup"}},
    };
    for (const auto& c : cases) {
        std::optional<QELReceiver> r;
        if (c.withReceiver) r = receiver("Desk");
        at(QELPhase::interrupted(r, QELReason::cableOrReceiverGone, c.retrying));
        EXPECT_EQ(buttons(), c.buttons) << c.retrying << c.withReceiver;
        EXPECT_EQ(texts().contains("Trying again…"), c.retrying);
    }
    QTest::mouseClick(button("checkSetup"), Qt::LeftButton);
    at(QELPhase::interrupted(receiver("Desk"), QELReason::couldNotConnect, false));
    QTest::mouseClick(button("tryAgain"), Qt::LeftButton);
    at(QELPhase::interrupted(receiver("Desk"), QELReason::couldNotConnect, true));
    QTest::mouseClick(button("stop"), Qt::LeftButton);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"showAdvancedSettings:true", "connect:receiver:Desk",
                                                   "disconnect:true"}));
}

TEST_F(Views, OwnDesktopHasNoButtonInEitherLanguage) {
    for (bool zh : {false, true}) {
        view.reset();
        at(QELPhase::receiverUsesOwnDesktop(receiver("Desk")), zh);
        EXPECT_TRUE(buttons().isEmpty());
        EXPECT_EQ(texts().size(), 2);
    }
}

TEST_F(Views, ConnectedShowsWarningThenScreenSharingNoteThenButtons) {
    QELSenderModel::Preview preview;
    preview.phase = QELPhase::connected(std::nullopt);
    preview.security = QELSecurityState::unencrypted();
    preview.viewedWithScreenSharing = true;
    at(preview);
    const QStringList shown = texts();
    ASSERT_GE(shown.size(), 6);
    EXPECT_EQ(shown[0], "The receiver is a display");
    EXPECT_TRUE(shown[1].startsWith("Not encrypted"));
    EXPECT_EQ(shown[2], "Turn Off Unencrypted Connections");
    EXPECT_TRUE(shown[3].startsWith("You’re viewing"));
    EXPECT_EQ(shown.mid(4, 2), (QStringList{"Arrange Displays…", "Disconnect"}));
    QTest::mouseClick(button("turnOffUnencrypted"), Qt::LeftButton);
    QTest::mouseClick(button("arrangeDisplays"), Qt::LeftButton);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"setAllowUnencrypted:false", "openDisplaySettings"}));

    preview.security = QELSecurityState::encrypted("Desk");
    preview.viewedWithScreenSharing = false;
    at(preview);
    EXPECT_FALSE(texts().join("|").contains("Not encrypted"));
}

TEST_F(Views, FirstConnectionTipsFollowTheLoginItemTable) {
    const struct {
        bool on, approval, unavailable;
        bool checked, enabled, link, note;
    } table[] = {
        {true, false, false, true, true, false, false},  {true, false, true, true, true, false, false},
        {false, true, false, false, true, true, false},  {false, false, false, false, true, false, false},
        {false, false, true, false, false, false, true}, {false, true, true, false, false, true, true},
    };
    for (const auto& row : table) {
        QELSenderModel::Preview preview;
        preview.phase = QELPhase::connected(receiver("Desk"));
        preview.firstConnection = true;
        preview.launchAtLogin = row.on;
        preview.launchAtLoginNeedsApproval = row.approval;
        preview.launchAtLoginUnavailable = row.unavailable;
        at(preview);
        auto* box = view->phaseView()->findChild<QCheckBox*>("openAtLogin");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->isChecked(), row.checked);
        EXPECT_EQ(box->isEnabled(), row.enabled);
        EXPECT_EQ(button("allowInLoginItems") != nullptr, row.link);
        EXPECT_EQ(testkit::shownChild<QLabel>(*view->phaseView(), "moveToApplications") != nullptr, row.note);
    }
    // The box asks the model and keeps showing the model's value.
    auto* box = view->phaseView()->findChild<QCheckBox*>("openAtLogin");
    QELSenderModel::Preview preview;
    preview.phase = QELPhase::connected(receiver("Desk"));
    preview.firstConnection = true;
    preview.launchAtLogin = false;
    at(preview);
    box = view->phaseView()->findChild<QCheckBox*>("openAtLogin");
    box->click();
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(log.calls.back(), "setLaunchAtLogin:true");
}

TEST_F(Views, PermissionButtonsAskTheModel) {
    at(QELPhase::needsPermission());
    QTest::mouseClick(button("openPermissions"), Qt::LeftButton);
    QTest::mouseClick(button("restartApp"), Qt::LeftButton);
    EXPECT_EQ(log.calls,
              (std::vector<std::string>{"requestScreenRecording", "restartAfterPermissionChange"}));
}

TEST_F(Views, RestartWithoutAServiceDoesNothing) {
    QELSenderModel preview{QELSenderModel::Preview{QELPhase::needsPermission()}};
    QELMainView own(preview, QELStrings(false), QELMainActions::forModel(preview));
    QTest::mouseClick(own.phaseView()->findChild<QPushButton*>("restartApp"), Qt::LeftButton);
    EXPECT_EQ(own.phaseKey(), "permission");
}

} // namespace
} // namespace lumivane

namespace lumivane {
namespace {

// A paragraph and a note far longer than any the program has today, in a window that takes its
// content's size as the program's windows do: both show whole, with no empty line under them.
TEST(PhaseTexts, LongTextsShowWholeWithoutEmptyLines) {
    const QString sentence = "A long explanation that wraps over many lines of the column. ";
    const QString paragraph = sentence.repeated(8);
    ASSERT_GT(paragraph.size(), 400);
    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen, true);
    auto* column = new QVBoxLayout(&window);
    column->setSizeConstraint(QLayout::SetFixedSize);
    auto* phase =
        new QELPhaseLayout({"Title",
                            false,
                            nullptr,
                            {new QELPhaseText(paragraph), new QELNote(paragraph, "exclamationmark.triangle")},
                            new QPushButton("Go")});
    phase->setFixedWidth(392);
    column->addWidget(phase);
    window.show();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(testkit::cutTexts(window), QStringList());
    EXPECT_EQ(testkit::roomyTexts(window), QStringList());
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (label->text() != paragraph) continue;
        EXPECT_GT(label->height(), 100) << "eight lines at least";
    }
}

} // namespace
} // namespace lumivane
