// The frame: dispatch by phase key, views kept across payload changes, fades, announcements.
#include "UiTestKit.h"
#include "testing/BuildPaths.h"
#include "testing/ReducedMotion.h"
#include "ui/kit/QELLiveRegion.h"
#include "ui/kit/QELPhaseLayout.h"
#include "ui/main/QELMainView.h"
#include "ui/main/QELPairingView.h"
#include "ui/main/QELPhasePage.h"

#include <QAccessible>
#include <QAccessibleEvent>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QtGui/private/qguiapplication_p.h>
#include <gtest/gtest.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

namespace lumivane {
namespace {

using testkit::receiver;
using S = QELSecurityState;

QELSenderModel::Preview at(QELPhase phase) {
    QELSenderModel::Preview preview;
    preview.phase = std::move(phase);
    return preview;
}

struct Frame : ::testing::Test {
    QELSenderModel model{at(QELPhase::searching())};
    testkit::PressLog log;
    std::vector<std::string> announced;

    void SetUp() override { testkit::setReducedMotion(true); }
    void TearDown() override { testkit::setReducedMotion(false); }
    // The offscreen platform has no accessibility bridge to receive the NameChanged event, so the
    // live region's own signal stands for it.
    void listen(QELMainView& view) {
        QObject::connect(&view.announcer(), &QELLiveRegion::announced,
                         [this](const QString& text) { announced.push_back(text.toStdString()); });
    }
    void show(const QELPhase& phase) { model.showPreview(at(phase)); }
};

TEST_F(Frame, EveryPhaseHasItsKeyAndView) {
    const std::pair<QELPhase, std::string> table[] = {
        {QELPhase::needsPermission(), "permission"},
        {QELPhase::searching(), "searching"},
        {QELPhase::choose({receiver("A"), receiver("B")}), "choose"},
        {QELPhase::ready(receiver("A")), "ready"},
        {QELPhase::connecting(std::nullopt, QELStage::preparing), "connecting"},
        {QELPhase::connected(receiver("A")), "connected"},
        {QELPhase::interrupted(std::nullopt, QELReason::receiverQuit, false), "interrupted"},
        {QELPhase::receiverUsesOwnDesktop(receiver("A")), "ownDesktop"},
        {QELPhase::security(std::nullopt, S::needsCode(30, false)), "code"},
        {QELPhase::security(std::nullopt, S::checkingCode()), "code"},
        {QELPhase::security(std::nullopt, S::wrongCode()), "code"},
        {QELPhase::security(std::nullopt, S::codeExpired()), "code"},
        {QELPhase::security(std::nullopt, S::locked(5)), "question"},
        {QELPhase::security(std::nullopt, S::refused(QELSecurityRefusal::version)), "question"},
        {QELPhase::security(std::nullopt, S::legacyReceiver(false)), "question"},
        {QELPhase::security(std::nullopt, S::encrypted("A")), "question"},
        {QELPhase::security(std::nullopt, S::none()), "question"},
    };
    QELMainView view(model, QELStrings(false), log.actions());
    listen(view);
    for (const auto& [phase, key] : table) {
        show(phase);
        EXPECT_EQ(view.phaseKey(), key) << phase.logName();
        EXPECT_EQ(qelPhaseKey(phase), key);
        ASSERT_NE(view.phaseView(), nullptr);
        EXPECT_EQ(qobject_cast<QELPairingView*>(view.phaseView()) != nullptr,
                  phase.kind() == QELPhase::Kind::security);
    }
}

TEST_F(Frame, OneAnnouncementPerKeyChangeAndNoneAtFirst) {
    const QELStrings english(false);
    QELMainView view(model, english, log.actions());
    listen(view);
    EXPECT_TRUE(announced.empty());
    // Not said, but there for a tool that looks: the line is never empty.
    EXPECT_EQ(view.announcer().accessibleName().toStdString(), english.status(model.phase()));
    show(QELPhase::choose({receiver("A"), receiver("B")}));
    show(QELPhase::choose({receiver("A"), receiver("B"), receiver("C")})); // same key
    show(QELPhase::connecting(receiver("A"), QELStage::reaching));
    show(QELPhase::connecting(receiver("A"), QELStage::preparing)); // same key
    ASSERT_EQ(announced.size(), 2u);
    EXPECT_EQ(announced[0], "Choose a receiver");
    EXPECT_EQ(announced[1],
              QELStrings(false).status(QELPhase::connecting(receiver("A"), QELStage::reaching)));
}

// The accessible names that NameChanged events told of one widget, as a screen reader reads them,
// taken from Qt's update handler while alive. Qt sends the events only while the platform's
// accessibility is on, which a screen reader turns on; here the test turns it on itself.
class NameChanges {
public:
    explicit NameChanges(QWidget& watched)
        : platform_(QGuiApplicationPrivate::platformIntegration()->accessibility()) {
        watched_ = &watched;
        names_.clear();
        previous_ = QAccessible::installUpdateHandler(&record);
        if (!platform_) return;
        wasActive_ = platform_->isActive();
        platform_->setActive(true);
    }
    ~NameChanges() {
        QAccessible::installUpdateHandler(previous_);
        if (platform_) platform_->setActive(wasActive_);
        watched_ = nullptr;
    }
    const std::vector<std::string>& names() const { return names_; }

private:
    static void record(QAccessibleEvent* event) {
        if (event->type() == QAccessible::NameChanged && event->object() == watched_)
            names_.push_back(event->accessibleInterface()->text(QAccessible::Name).toStdString());
    }
    static inline QWidget* watched_ = nullptr;
    static inline std::vector<std::string> names_;
    QPlatformAccessibility* platform_;
    QAccessible::UpdateHandler previous_ = nullptr;
    bool wasActive_ = false;
};

// The status line follows its text under the same page (a lost link that turns into an
// unreachable receiver) and a switch of language; each change is said once, to assistive tools
// as one NameChanged event, and a refresh that leaves the line as it was says nothing.
TEST_F(Frame, TheStatusLineIsSaidAgainWhenItsTextChangesAndOnlyThen) {
    const auto lost = QELPhase::interrupted(receiver("A"), QELReason::cableOrReceiverGone, true);
    const auto unreachable = QELPhase::interrupted(receiver("A"), QELReason::couldNotConnect, true);
    const QELStrings english(false), chinese(true);
    ASSERT_NE(english.status(lost), english.status(unreachable));
    QELMainView view(model, english, log.actions());
    listen(view);
    NameChanges events(view.announcer());
    ASSERT_TRUE(QAccessible::isActive());
    const struct Step {
        const char* what;
        std::function<void()> act;
        std::string said; // empty: nothing new is said
    } steps[] = {
        {"the link is lost", [&] { show(lost); }, english.status(lost)},
        {"the same again", [&] { show(lost); }, ""},
        {"the receiver cannot be reached", [&] { show(unreachable); }, english.status(unreachable)},
        {"a switch to Chinese", [&] { view.setStrings(chinese); }, chinese.status(unreachable)},
        {"Chinese again", [&] { view.setStrings(chinese); }, ""},
        {"the same phase in Chinese", [&] { show(unreachable); }, ""},
        {"back to English", [&] { view.setStrings(english); }, english.status(unreachable)},
    };
    std::vector<std::string> expected;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        if (!step.said.empty()) expected.push_back(step.said);
        EXPECT_EQ(view.phaseKey(), "interrupted");
        EXPECT_EQ(announced, expected);
        EXPECT_EQ(events.names(), expected);
        EXPECT_EQ(view.announcer().accessibleName().toStdString(), expected.back());
    }
}

TEST_F(Frame, PayloadChangesKeepTheViewAndUpdateIt) {
    QELMainView view(model, QELStrings(false), log.actions());
    listen(view);
    show(QELPhase::choose({receiver("A"), receiver("B")}));
    QPointer<QELPhasePage> page = view.phaseView();
    show(QELPhase::choose({receiver("A"), receiver("B"), receiver("C")}));
    EXPECT_EQ(view.phaseView(), page.data());
    EXPECT_TRUE(testkit::visibleTexts(view).contains("C"));
}

// A value that changes under the same phase shows at once, in the same page and the same widgets:
// the page re-reads the model on every change, whatever the value.
TEST_F(Frame, AValueThatChangesUnderTheSamePhaseShowsInThePageInPlace) {
    using Preview = QELSenderModel::Preview;
    const auto shows = [](QELMainView& view, const char* name) {
        return testkit::shownChild(*view.phaseView(), name) != nullptr;
    };
    const auto says = [](QELMainView& view, const QString& text) {
        return testkit::visibleTexts(*view.phaseView()).join("|").contains(text);
    };
    const struct Case {
        const char* what;
        QELPhase phase;
        std::function<void(Preview&)> change;
        std::function<bool(QELMainView&)> showsTheChange;
    } cases[] = {
        {"the transport", QELPhase::searching(), [](Preview& p) { p.overNetwork = true; },
         [&](QELMainView& v) {
             return says(v, "Connect the two computers to the same network.") &&
                    !says(v, "Thunderbolt cable");
         }},
        {"the reconnect notice", QELPhase::connecting(receiver("A"), QELStage::reaching),
         [](Preview& p) { p.reconnectNotice = true; },
         [&](QELMainView& v) { return shows(v, "reconnectNotice"); }},
        {"where the pointer reaches", QELPhase::connected(receiver("A")),
         [](Preview& p) { p.displayReach = VirtualDisplayReach::windowsOnly; },
         [&](QELMainView& v) { return shows(v, "displayReach"); }},
        {"the receiver's input refused here", QELPhase::connected(receiver("A")),
         [](Preview& p) {
             p.inputRole = QELInputRole::iMacControlsMac;
             p.receiverInputRefused = true;
         },
         [&](QELMainView& v) {
             return shows(v, "receiverInputRefused") &&
                    says(v, "The receiver’s keyboard and mouse do not reach this computer");
         }},
        {"screen sharing", QELPhase::connected(receiver("A")),
         [](Preview& p) { p.viewedWithScreenSharing = true; },
         [&](QELMainView& v) { return says(v, "You’re viewing this receiver with Screen Sharing"); }},
        {"open at login", QELPhase::connected(receiver("A")), [](Preview& p) { p.launchAtLogin = false; },
         [](QELMainView& v) {
             auto* box = testkit::shownChild<QCheckBox>(*v.phaseView(), "openAtLogin");
             return box && !box->isChecked();
         }},
        {"the tray icon hidden", QELPhase::connected(receiver("A")),
         [](Preview& p) { p.menuBarIconHidden = true; },
         [&](QELMainView& v) {
             return says(v, QString::fromStdString(QELStrings(false).menuBarHiddenTip()));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Preview preview = at(c.phase);
        preview.firstConnection = true;
        model.showPreview(preview);
        QELMainView view(model, QELStrings(false), log.actions());
        listen(view);
        QPointer<QELPhasePage> page = view.phaseView();
        QPointer<QLabel> title = page->findChild<QLabel*>("title");
        ASSERT_FALSE(c.showsTheChange(view));

        c.change(preview);
        model.showPreview(preview);
        EXPECT_TRUE(c.showsTheChange(view));
        EXPECT_EQ(view.phaseView(), page.data());
        EXPECT_EQ(page->findChild<QLabel*>("title"), title.data());
        EXPECT_TRUE(announced.empty());
    }
}

TEST_F(Frame, EachPageIsMadeOnceAndTheWindowTakesTheSizeOfThePageOnTop) {
    const auto height = [](QELMainView& view) {
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.show();
        for (int pass = 0; pass < 3; ++pass) {
            QCoreApplication::sendPostedEvents();
            view.layout()->activate();
        }
        return view.heightForWidth(QELMainView::kWidth);
    };
    QELMainView fresh(model, QELStrings(false), log.actions());
    const int searchingHeight = height(fresh);

    QELSenderModel::Preview tall = at(QELPhase::connected(receiver("A")));
    tall.firstConnection = true;
    tall.viewedWithScreenSharing = true;
    tall.displayReach = VirtualDisplayReach::separateDesktop;
    QELMainView view(model, QELStrings(false), log.actions());
    QPointer<QELPhasePage> searching = view.phaseView();
    model.showPreview(tall);
    QPointer<QELPhasePage> connected = view.phaseView();
    EXPECT_GT(height(view), searchingHeight);
    show(QELPhase::searching());
    EXPECT_EQ(view.phaseView(), searching.data());
    EXPECT_EQ(height(view), searchingHeight);
    model.showPreview(tall);
    EXPECT_EQ(view.phaseView(), connected.data());
}

// Said on every page above the phase, in the window's language, only when this start set the
// settings file aside.
TEST_F(Frame, ASettingsFileSetAsideIsSaidAboveThePageInTheWindowsLanguage) {
    QELMainView view(model, QELStrings(false), log.actions());
    auto* note = view.findChild<QELNote*>("settingsSetAside");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isHidden());
    QELSenderModel::Preview aside = at(QELPhase::ready(receiver("A")));
    aside.settingsSetAsideAs = "defaults.json.corrupt.2";
    model.showPreview(aside);
    EXPECT_FALSE(note->isHidden());
    EXPECT_EQ(note->text(), "The settings could not be read, so they start over; the old file is kept beside "
                            "them as defaults.json.corrupt.2.");
    view.setStrings(QELStrings(true));
    EXPECT_TRUE(note->text().startsWith(QString::fromUtf8("设置无法读取")));
    EXPECT_TRUE(note->text().contains("defaults.json.corrupt.2"));
    show(QELPhase::searching());
    EXPECT_TRUE(note->isHidden());
}

TEST_F(Frame, MovesAmongTheCodeStatesKeepThePairingViewAndItsField) {
    show(QELPhase::security(std::nullopt, S::needsCode(30, false)));
    QELMainView view(model, QELStrings(false), log.actions());
    listen(view);
    QPointer<QELPhasePage> page = view.phaseView();
    auto* pairing = qobject_cast<QELPairingView*>(page.data());
    ASSERT_NE(pairing, nullptr);
    QTest::keyClicks(&pairing->field(), "12");
    show(QELPhase::security(std::nullopt, S::needsCode(20, true))); // identity changed: same entry
    EXPECT_EQ(view.phaseView(), page.data());
    EXPECT_EQ(pairing->field().text(), "12");
    show(QELPhase::security(std::nullopt, S::checkingCode()));
    show(QELPhase::security(std::nullopt, S::wrongCode()));
    EXPECT_EQ(view.phaseView(), page.data());
    show(QELPhase::security(std::nullopt, S::locked(30)));
    EXPECT_NE(view.phaseView(), page.data());
    // The code page stays for the next code, without the digits typed into it.
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(pairing->field().text(), "");
    // Under the same page the status line is said when its text changes: checking, then waiting
    // again; then the move to another page.
    const QELStrings english(false);
    EXPECT_EQ(announced,
              (std::vector<std::string>{english.status(QELPhase::security(std::nullopt, S::checkingCode())),
                                        english.status(QELPhase::security(std::nullopt, S::wrongCode())),
                                        english.status(QELPhase::security(std::nullopt, S::locked(30)))}));
}

TEST_F(Frame, FadesOutThenInWithoutReducedMotion) {
    testkit::setReducedMotion(false);
    QELMainView view(model, QELStrings(false), log.actions());
    listen(view);
    view.show();
    QPointer<QELPhasePage> old = view.phaseView();
    show(QELPhase::needsPermission());
    QELPhasePage* incoming = view.phaseView();
    EXPECT_TRUE(old->isVisible()); // still fading out
    EXPECT_FALSE(incoming->isVisible());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !old->isVisible() && incoming->isVisible() && !incoming->graphicsEffect(); }, 5000));
    // Both settled: sharp, and the old page ready to come back.
    EXPECT_EQ(old->graphicsEffect(), nullptr);
    EXPECT_TRUE(old->isEnabled());
    EXPECT_EQ(announced.size(), 1u);
}

TEST_F(Frame, AboutButtonAndKeysReachTheModel) {
    show(QELPhase::ready(receiver("Kitchen")));
    QELMainView view(model, QELStrings(false), log.actions());
    listen(view);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    QTest::mouseClick(view.findChild<QWidget*>("about"), Qt::LeftButton);
    QTest::keyClick(view.phaseView()->findChild<QPushButton*>("useAsDisplay"), Qt::Key_Return);
    show(QELPhase::connecting(receiver("Kitchen"), QELStage::reaching));
    QTest::keyClick(view.phaseView()->findChild<QPushButton*>("cancel"), Qt::Key_Escape);
    show(QELPhase::connected(receiver("Kitchen")));
    QTest::keyClick(view.phaseView()->findChild<QPushButton*>("disconnect"), Qt::Key_Return);
    QTest::keyClick(view.phaseView()->findChild<QPushButton*>("disconnect"), Qt::Key_Escape);
    EXPECT_EQ(log.calls,
              (std::vector<std::string>{"openAbout", "connect:receiver:Kitchen", "disconnect:true"}));
}

} // namespace
} // namespace lumivane

namespace lumivane {
namespace {

using testkit::receiver;
using S = QELSecurityState;

QELSenderModel::Preview showing(QELPhase phase) {
    QELSenderModel::Preview preview;
    preview.phase = std::move(phase);
    return preview;
}

// A main view in a window of its own, shown and active, as a person has it.
struct Window : ::testing::Test {
    QELSenderModel model{showing(QELPhase::ready(receiver("Kitchen")))};
    testkit::PressLog log;
    std::unique_ptr<QELMainView> view;

    void TearDown() override { testkit::setReducedMotion(false); }
    void open() {
        view = std::make_unique<QELMainView>(model, QELStrings(false), log.actions());
        view->show();
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    }
    QELPairingView* pairing() { return qobject_cast<QELPairingView*>(view->phaseView()); }
    bool fieldHasFocus() { return pairing() && QApplication::focusWidget() == &pairing()->field(); }
};

TEST_F(Window, TheCodeFieldHasTheKeyboardFocusOnceOnScreen) {
    // Made before the window shows, faded in, swapped at once: each way the field ends with the
    // focus, so the digits a person types land in it.
    struct Case {
        const char* how;
        bool pairingFirst;
        bool reduced;
    };
    for (const Case c : {Case{"made before the window shows", true, true}, Case{"faded in", false, false},
                         Case{"swapped at once", false, true}}) {
        SCOPED_TRACE(c.how);
        testkit::setReducedMotion(c.reduced);
        model.showPreview(showing(c.pairingFirst ? QELPhase::security(std::nullopt, S::needsCode(30, false))
                                                 : QELPhase::ready(receiver("Kitchen"))));
        open();
        if (!c.pairingFirst)
            model.showPreview(showing(QELPhase::security(std::nullopt, S::needsCode(30, false))));
        ASSERT_TRUE(QTest::qWaitFor([&] { return pairing() && pairing()->field().isVisible(); }, 5000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return fieldHasFocus(); }, 1000));
        QTest::keyClicks(QApplication::focusWidget(), "123");
        EXPECT_EQ(pairing()->field().text(), "123");
        view.reset();
    }
}

TEST_F(Window, ARefreshUnderTheCodeEntryKeepsTheFocusAndTheTypedDigits) {
    testkit::setReducedMotion(true);
    QELSenderModel::Preview entry = showing(QELPhase::security(std::nullopt, S::needsCode(30, false)));
    model.showPreview(entry);
    open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fieldHasFocus(); }, 1000));
    QTest::keyClicks(QApplication::focusWidget(), "12");
    // Other values of the model change while the person types: the same entry stays as it is.
    entry.menuBarIconHidden = true;
    model.showPreview(entry);
    entry.phase = QELPhase::security(std::nullopt, S::needsCode(20, false));
    model.showPreview(entry);
    EXPECT_TRUE(fieldHasFocus());
    EXPECT_EQ(pairing()->field().text(), "12");
    QTest::keyClicks(QApplication::focusWidget(), "3456");
    EXPECT_EQ(log.calls, std::vector<std::string>{"submitCode:123456"});
}

TEST_F(Window, ALanguageSwitchRefreshesTheViewInPlaceAndKeepsWhatWasTyped) {
    testkit::setReducedMotion(true);
    model.showPreview(showing(QELPhase::security(std::nullopt, S::needsCode(30, false))));
    open();
    std::vector<std::string> announced;
    QObject::connect(&view->announcer(), &QELLiveRegion::announced,
                     [&](const QString& text) { announced.push_back(text.toStdString()); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return fieldHasFocus(); }, 1000));
    QTest::keyClicks(QApplication::focusWidget(), "12");
    QPointer<QELPhasePage> page = view->phaseView();

    view->setStrings(QELStrings(true));
    EXPECT_EQ(view->phaseView(), page.data());
    const QStringList texts = testkit::visibleTexts(*view);
    EXPECT_TRUE(texts.contains("输入接收端上的配对码")) << texts.join("|").toStdString();
    EXPECT_TRUE(texts.contains("配对"));
    EXPECT_EQ(view->findChild<QWidget*>("about")->toolTip(), "关于");
    EXPECT_EQ(pairing()->field().text(), "12");
    EXPECT_TRUE(fieldHasFocus());
    QTest::keyClicks(QApplication::focusWidget(), "3456");
    EXPECT_EQ(log.calls, std::vector<std::string>{"submitCode:123456"});

    // Sent stays sent across a switch back; built pages follow too.
    view->setStrings(QELStrings(false));
    QTest::keyClicks(&pairing()->field(), "654321");
    EXPECT_EQ(log.calls.size(), 1u);
    model.showPreview(showing(QELPhase::connected(receiver("Kitchen"))));
    view->setStrings(QELStrings(true));
    EXPECT_TRUE(testkit::visibleTexts(*view).contains("断开"))
        << testkit::visibleTexts(*view).join("|").toStdString();
    // Each switch and the move to connected, each in the language of its moment.
    EXPECT_EQ(announced, (std::vector<std::string>{"等待输入配对码", "Waiting for the pairing code",
                                                   "Kitchen is a display", "Kitchen 正在用作显示器"}));
}

TEST_F(Window, TheHeaderShowsTheProgramsIconOrAnEmptySlot) {
    const QIcon before = QApplication::windowIcon();
    for (const bool withIcon : {true, false}) {
        QApplication::setWindowIcon(withIcon ? QIcon(QString::fromStdString(testkit::iconFile())) : QIcon());
        QELMainView header(model, QELStrings(false), log.actions());
        auto* icon = header.findChild<QLabel*>("appIcon");
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->size(), QSize(40, 40));
        EXPECT_EQ(!icon->pixmap().isNull(), withIcon);
    }
    QApplication::setWindowIcon(before);
}

} // namespace
} // namespace lumivane
