// The Keyboard & Mouse pane: the role picker, and the missing permissions per role, this
// computer's first and the receiver's only on a report of false.
#include "SettingsTestKit.h"
#include "platform/SessionBackend.h"
#include "platform/SystemSettings.h"
#include "platform/sim/RecordedSystemSettings.h"
#include "ui/settings/QELInputSettings.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace lumivane {
namespace {

using Kind = Permissions::Kind;
using testkit::child;

// This computer's missing permissions name what the X server does not give.
const QString kCannotRead = "The X server does not let Lumivane read the keyboard and mouse";

// The rows as "<identity>|<title>|<second line>|<has Open…>".
QStringList rows(QWidget& pane) {
    QStringList out;
    auto* section = pane.findChild<QWidget*>("missingPermissions");
    if (!section || !section->isVisibleTo(&pane)) return out;
    for (QWidget* row : section->findChildren<QWidget*>()) {
        if (!row->objectName().startsWith("permission-") || !row->isVisibleTo(&pane)) continue;
        QStringList parts{row->objectName().mid(11), row->findChild<QLabel*>("rowTitle")->text(),
                          row->findChild<QLabel*>("rowNote")->text()};
        if (auto* open = row->findChild<QPushButton*>("open")) parts << open->text();
        out << parts.join("|");
    }
    return out;
}

TEST(InputSettings, MissingPermissionsPerRole) {
    struct Case {
        QELInputRole role;
        bool localGranted;
        std::optional<bool> receiverAccessibility, receiverInputMonitoring;
        QStringList expected;
    };
    const QString hint = "On the receiver: System Settings › Privacy & Security › %1 › Lumivane Receiver.";
    const Case cases[] = {
        {QELInputRole::off, false, false, false, {}},
        {QELInputRole::macControlsIMac,
         false,
         std::nullopt,
         false,
         {"false-input_monitoring|" + kCannotRead + "|On this computer|Open…"}},
        {QELInputRole::macControlsIMac,
         false,
         false,
         std::nullopt,
         {"false-input_monitoring|" + kCannotRead + "|On this computer|Open…",
          "true-Accessibility|Accessibility is not allowed|" + hint.arg("Accessibility")}},
        {QELInputRole::iMacControlsMac, true, false, std::nullopt, {}}, // an unknown report adds nothing
        {QELInputRole::iMacControlsMac,
         true,
         std::nullopt,
         false,
         {"true-Input Monitoring|Input Monitoring is not allowed|" + hint.arg("Input Monitoring")}},
    };
    for (const Case& c : cases) {
        testkit::SettingsFixture s;
        auto& model = s.start();
        model.setInputRole(c.role);
        s.m.permissions->setOverride(Kind::inputMonitoring, c.localGranted);
        s.m.permissions->setOverride(Kind::accessibility, c.localGranted);
        s.m.session().setReceiverAccessibilityTrustedHint(c.receiverAccessibility);
        s.m.session().setReceiverInputMonitoringTrustedHint(c.receiverInputMonitoring);
        QELInputSettings pane(model, model.strings());
        EXPECT_EQ(rows(pane), c.expected) << static_cast<int>(c.role);
        EXPECT_TRUE(testkit::visibleTexts(pane).contains("Works only on an encrypted connection."));
        EXPECT_TRUE(testkit::visibleTexts(pane).contains(
            "Applies while the receiver is a display. Press Ctrl+Alt+Super+K to stop controlling at once."))
            << "this computer's keyboard is read here: the stop key works";
    }
}

// On a Wayland desktop, this computer's missing permission names what the desktop lacks (GNOME's
// remote desktop; any program's input where the desktop portal shares the screen), never the other
// system's setting, and the stop key, which no program can read there, is not offered.
TEST(InputSettings, OnWaylandTheRowsNameWhatTheDesktopLacksAndNoStopKey) {
    const struct {
        const char* name;
        bool portal;
        QString english, chinese;
    } desktops[] = {
        {"gnome-wayland", false, "GNOME’s remote desktop is not running", "GNOME 的远程桌面没有运行"},
        {"portal", true, "This desktop lets no program take the keyboard and mouse",
         "这个桌面不让任何程序操控键盘和鼠标"},
    };
    for (const auto& d : desktops) {
        setCurrentSessionBackend(d.portal ? SessionBackend::otherWayland : SessionBackend::gnomeWayland,
                                 d.portal);
        for (bool chinese : {false, true}) {
            SCOPED_TRACE(std::string(d.name) + (chinese ? " zh" : " en"));
            testkit::SettingsFixture s;
            auto& model = s.start();
            if (chinese) s.m.f.service().setLanguage(KGDisplaySenderLanguage::chinese);
            model.setInputRole(QELInputRole::iMacControlsMac);
            s.m.permissions->setOverride(Kind::accessibility, false);
            QELInputSettings pane(model, model.strings());
            pane.resize(540, pane.sizeHint().height());
            pane.show();
            EXPECT_EQ(rows(pane), QStringList{"false-accessibility|" + (chinese ? d.chinese : d.english) +
                                              (chinese ? "|在本机上|打开…" : "|On this computer|Open…")});
            const QStringList texts = testkit::visibleTexts(pane);
            EXPECT_TRUE(texts.contains(chinese ? "接收端用作显示器时生效。"
                                               : "Applies while the receiver is a display."))
                << texts.join("|").toStdString();
            EXPECT_FALSE(texts.join("|").contains("Ctrl+Alt+Super+K"));
            EXPECT_FALSE(texts.join("|").contains(chinese ? "辅助功能" : "Accessibility"));
            EXPECT_TRUE(testkit::cutTexts(pane).isEmpty()) << testkit::cutTexts(pane).join("|").toStdString();
            testkit::saveShot(testkit::render(pane, 2.0),
                              QString("%1-settings-input-%2-missing.png").arg(chinese ? "zh" : "en", d.name));
        }
    }
    setCurrentSessionBackend(SessionBackend::x11);
}

TEST(InputSettings, OpenLeadsToThisComputersSettingsAndChineseNamesThePermission) {
    testkit::SettingsFixture s;
    auto settings = std::make_shared<RecordedSystemSettings>();
    auto previous = SystemSettings::setShared(settings);
    auto& model = s.start();
    s.m.f.service().setLanguage(KGDisplaySenderLanguage::chinese);
    model.setInputRole(QELInputRole::iMacControlsMac);
    s.m.permissions->setOverride(Kind::accessibility, false);
    QELInputSettings pane(model, model.strings());
    EXPECT_EQ(rows(pane), QStringList{"false-accessibility|X 服务器不接受 Lumivane 的输入|在本机上|打开…"});
    testkit::click(pane, "open");
    EXPECT_EQ(settings->opened,
              std::vector<std::string>{
                  "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"});
    SystemSettings::setShared(previous);
}

TEST(InputSettings, WithoutAServiceThisComputersPermissionIsListedAndTheReceiversNever) {
    QELSenderModel::Preview preview;
    preview.inputRole = QELInputRole::macControlsIMac;
    QELSenderModel model(preview);
    QELInputSettings pane(model, QELStrings(false));
    EXPECT_EQ(rows(pane), QStringList{"false-input_monitoring|" + kCannotRead + "|On this computer|Open…"});
    testkit::click(pane, "open"); // does nothing, and does not crash
}

TEST(InputSettings, ChoosingARoleWritesItAndTheListFollows) {
    testkit::SettingsFixture s;
    auto& model = s.start();
    s.m.permissions->setOverride(Kind::accessibility, false);
    QELInputSettings pane(model, model.strings());
    pane.show();
    EXPECT_TRUE(child<QRadioButton>(pane, "roleOff")->isChecked());
    EXPECT_TRUE(rows(pane).isEmpty());
    testkit::click(pane, "roleIMacControlsMac");
    EXPECT_EQ(model.inputRole(), QELInputRole::iMacControlsMac);
    EXPECT_EQ(s.m.f.defaults->string("qel.inputRole"), "iMacControlsMac");
    EXPECT_EQ(rows(pane).size(), 1);
    testkit::click(pane, "roleOff");
    EXPECT_TRUE(rows(pane).isEmpty());
}

TEST(InputSettings, OnWaylandThisComputersKeyboardCannotControlTheReceiverAndThatRoleStaysOff) {
    const QString en =
        "On Wayland, this computer's keyboard cannot control the receiver: the desktop lets no "
        "program listen to it.";
    const QString zh = "在 Wayland 上，本机键盘无法控制接收端：桌面不允许任何程序监听键盘。";
    setCurrentSessionBackend(SessionBackend::gnomeWayland);
    for (bool chinese : {false, true}) {
        testkit::SettingsFixture s;
        auto& model = s.start();
        if (chinese) s.m.f.service().setLanguage(KGDisplaySenderLanguage::chinese);
        model.setInputRole(QELInputRole::macControlsIMac);
        QELInputSettings pane(model, model.strings());
        pane.resize(540, pane.sizeHint().height());
        pane.show();
        EXPECT_EQ(model.inputRole(), QELInputRole::off);
        EXPECT_FALSE(child<QRadioButton>(pane, "roleMacControlsIMac")->isEnabled());
        EXPECT_TRUE(child<QRadioButton>(pane, "roleIMacControlsMac")->isEnabled());
        EXPECT_TRUE(testkit::visibleTexts(pane).contains(chinese ? zh : en));
        EXPECT_TRUE(testkit::cutTexts(pane).isEmpty()) << testkit::cutTexts(pane).join("|").toStdString();
        testkit::click(pane, "roleMacControlsIMac");
        EXPECT_EQ(model.inputRole(), QELInputRole::off);
        const QImage image = testkit::render(pane, 2.0);
        EXPECT_TRUE(testkit::hasContent(image));
        image.save(testkit::shotsFolder() +
                   QString("/%1-settings-input-wayland.png").arg(chinese ? "zh" : "en"));
    }
    setCurrentSessionBackend(SessionBackend::x11);
}

} // namespace
} // namespace lumivane
