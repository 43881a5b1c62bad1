// Every settings pane in English and Chinese, rendered to PNG on the offscreen platform as the
// settings window shows it: not empty, the pane 540 wide and as high as its own, its section
// titles shown and no text cut. Files land in LUMIVANE_SHOTS (else the build's shots/ folder) as
// <lang>-settings-<pane>.png.
#include "SettingsTestKit.h"
#include "model/QELBrightness.h"
#include "model/QELDesktopWords.h"
#include "platform/SystemSettings.h"
#include "platform/sim/GrantedPermissions.h"
#include "platform/sim/RecordedSystemSettings.h"
#include "testing/ReducedMotion.h"
#include "ui/settings/QELOnlyIMacSection.h"
#include "ui/settings/QELSettingsView.h"

#include <QDir>
#include <gtest/gtest.h>

namespace lumivane {
namespace {

using Tab = QELSettingsNavigation::Tab;

struct Shot {
    const char* key;
    Tab tab;
    QSize paneSize;
    QStringList en;
    QStringList zh;
};

using testkit::hasContent;

TEST(SettingsScreenshots, EveryPaneInBothLanguages) {
    testkit::setReducedMotion(true);
    testkit::ServiceFixture f;
    QELBrightness::Environment environment;
    environment.service = &f.service();
    environment.clock = &f.clock;
    environment.defaults = f.defaults;
    environment.permissions = std::make_shared<GrantedPermissions>();
    environment.systemSettings = std::make_shared<RecordedSystemSettings>();
    environment.makeKeyGrab = [](auto) { return nullptr; };
    QELBrightness brightness(std::move(environment));

    QELSenderModel::Preview preview;
    preview.inputRole = QELInputRole::macControlsIMac;
    preview.reconnectNotice = true;
    const auto day = std::chrono::system_clock::time_point(std::chrono::seconds(1767600000));
    preview.paired = {
        {"00112233445566778899aabbccddeeff", "Studio iMac", day},
        {"ffeeddccbbaa99887766554433221100", "Kitchen & Co", day - std::chrono::hours(24 * 40)}};
    preview.forgetFailure = "Kitchen & Co";

    const Shot shots[] = {
        {"general",
         Tab::general,
         {540, 620},
         {"Language", "Open at login", "Connect automatically when the cable goes in", "Shortcuts"},
         {"语言", "登录时打开", "快捷键"}},
        {"input",
         Tab::input,
         {540, 360},
         {"Share keyboard and mouse", "Experimental",
          "The X server does not let Lumivane read the keyboard and mouse", "Open…"},
         {"共享键盘和鼠标", "实验性", "X 服务器不让 Lumivane 读取键盘和鼠标", "打开…"}},
        {"advanced",
         Tab::advanced,
         {540, 640},
         {"Paired receivers", "Studio iMac", "Kitchen & Co", "Diagnostics", "Check Setup", "Full Console"},
         {"已配对的接收端", "Studio iMac", "诊断", "检查配置", "完整控制台"}},
        {"about", Tab::about, {540, -1}, {"Lumivane"}, {"Lumivane"}},
    };
    for (const Shot& shot : shots) {
        for (bool zh : {false, true}) {
            QELSenderModel model(preview);
            QELSettingsNavigation navigation;
            navigation.setTab(shot.tab);
            QELSettingsView::Parts parts;
            parts.brightness = &brightness;
            parts.about = QELAboutView::Sources::standard();
            QELSettingsView view(model, QELStrings(zh), navigation, parts);
            view.show();
            const QImage image = testkit::render(view, 2.0);
            const QString name = QString("%1-settings-%2.png").arg(zh ? "zh" : "en", shot.key);
            testkit::saveShot(image, name);
            EXPECT_TRUE(hasContent(image)) << name.toStdString();
            EXPECT_EQ(view.width(), 540) << name.toStdString();
            EXPECT_EQ(view.currentPane().width(), shot.paneSize.width()) << name.toStdString();
            if (shot.paneSize.height() > 0) {
                EXPECT_EQ(view.currentPane().height(), shot.paneSize.height()) << name.toStdString();
            }
            const QStringList texts = testkit::visibleTexts(view.currentPane());
            for (const QString& expected : zh ? shot.zh : shot.en)
                EXPECT_TRUE(texts.contains(expected)) << name.toStdString() << ": " << expected.toStdString()
                                                      << " in " << texts.join(" | ").toStdString();
            EXPECT_EQ(testkit::cutTexts(view), QStringList()) << name.toStdString();
        }
    }
    testkit::setReducedMotion(false);
}

TEST(SettingsScreenshots, TheChecklistInBothFormsAndLanguages) {
    testkit::setReducedMotion(true);
    // Open, the receiver's input is chosen, and in its last form this computer refuses it: the row
    // names what does not take it instead of a tick.
    const struct {
        const char* key;
        bool builtIn;
        bool inputRefused;
    } forms[] = {{"folding", true, false}, {"open", false, false}, {"input-refused", false, true}};
    for (const auto& form : forms) {
        const bool builtIn = form.builtIn;
        QELSenderModel::Preview preview;
        preview.builtInScreen = builtIn;
        preview.launchAtLogin = true;
        preview.sharingState = {false, std::nullopt};
        if (!builtIn) preview.inputRole = QELInputRole::iMacControlsMac;
        preview.receiverInputRefused = form.inputRefused;
        for (bool zh : {false, true}) {
            QELSenderModel model(preview);
            QELOnlyIMacSection section(model, QELStrings(zh), true);
            section.setFixedWidth(QELSettingsPane::kWidth - 40);
            section.show();
            const QImage image = testkit::render(section, 2.0);
            const QString name = QString("%1-settings-only-receiver-%2.png").arg(zh ? "zh" : "en", form.key);
            testkit::saveShot(image, name);
            EXPECT_TRUE(hasContent(image)) << name.toStdString();
            const QStringList texts = testkit::visibleTexts(section);
            const QString title =
                builtIn ? (zh ? "以后只用接收端：已准备好 3 / 6 项" : "Use only the receiver: 3 of 6 ready")
                        : (zh ? "以后只用接收端" : "Use only the receiver");
            EXPECT_TRUE(texts.contains(title))
                << name.toStdString() << " in " << texts.join(" | ").toStdString();
            const auto text = QELTexts::englishOrChinese(zh);
            EXPECT_TRUE(texts.contains(text(QELDesktopWords::checkSharingButton(model.desktopPlaces()))))
                << name.toStdString();
            const std::string role = form.inputRefused
                                         ? text.utf8(QELDesktopWords::thisComputerPermissionMissing(
                                               model.desktopPlaces(), Permissions::Kind::accessibility))
                                         : text.utf8("app.input_role.receiver_controls_this_computer");
            const QString keyboardMouse = text("only_receiver.keyboard_mouse", {{"role", role}});
            if (!builtIn) {
                EXPECT_TRUE(texts.contains(keyboardMouse))
                    << name.toStdString() << " in " << texts.join(" | ").toStdString();
            }
            EXPECT_EQ(testkit::cutTexts(section), QStringList()) << name.toStdString();
        }
    }
    testkit::setReducedMotion(false);
}

} // namespace
} // namespace lumivane
