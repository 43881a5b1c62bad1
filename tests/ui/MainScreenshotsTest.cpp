// Every phase view in English and Chinese, rendered to PNG on the offscreen platform: not empty,
// showing its title and buttons, with no text cut. The files land in LUMIVANE_SHOTS (else the
// build's shots/ folder) as <lang>-main-<scene>.png.
#include "UiTestKit.h"
#include "testing/ReducedMotion.h"
#include "ui/main/QELAboutView.h"
#include "ui/main/QELMainView.h"

#include <QDir>
#include <QMenu>
#include <QToolButton>
#include <gtest/gtest.h>

namespace lumivane {
namespace {

using S = QELSecurityState;
using testkit::receiver;

struct Scene {
    const char* key;
    QELSenderModel::Preview preview;
    QStringList en;
    QStringList zh;
};

QELSenderModel::Preview of(QELPhase phase) {
    QELSenderModel::Preview p;
    p.phase = std::move(phase);
    return p;
}

std::vector<Scene> scenes() {
    QELReceiver desk = receiver("Studio iMac", "Thunderbolt cable");
    QELReceiver ours = desk;
    ours.runsQEL = true;
    std::vector<Scene> out;
    out.push_back({"permission", of(QELPhase::needsPermission()), {"Open Permissions"}, {"打开权限"}});
    out.push_back(
        {"searching",
         of(QELPhase::searching()),
         {"Looking for your receiver", "Connect the two computers with a Thunderbolt cable.",
          "Your receiver appears here by itself. A 2014 or 2015 iMac needs Apple’s Thunderbolt 3 "
          "(USB-C) to Thunderbolt 2 Adapter."},
         {"正在找你的接收端", "用雷雳线连接两台电脑。",
          "接收端会自己出现在这里。2014、2015 款 iMac 需要 Apple 雷雳 3 (USB-C) 至雷雳 2 转换器。"}});
    auto overNetwork = of(QELPhase::searching());
    overNetwork.overNetwork = true;
    out.push_back({"searching-network",
                   overNetwork,
                   {"Looking for your receiver", "Connect the two computers to the same network.",
                    "Your receiver appears here by itself."},
                   {"正在找你的接收端", "把两台电脑接入同一个网络。", "接收端会自己出现在这里。"}});
    out.push_back({"choose",
                   of(QELPhase::choose({desk, receiver("Kitchen iMac")})),
                   {"Choose your receiver", "Use as Display"},
                   {"选择你的接收端", "用作显示器"}});
    out.push_back({"ready",
                   of(QELPhase::ready(desk)),
                   {"Studio iMac", "Use as Display"},
                   {"Studio iMac", "用作显示器"}});
    auto connecting = of(QELPhase::connecting(desk, QELStage::preparing));
    connecting.reconnectNotice = true;
    out.push_back({"connecting",
                   connecting,
                   {"Connecting to Studio iMac", "Preparing the display", "Cancel"},
                   {"正在连接 Studio iMac", "正在准备显示器", "取消"}});
    auto connected = of(QELPhase::connected(desk));
    connected.security = S::unencrypted();
    connected.viewedWithScreenSharing = true;
    out.push_back({"connected-warning",
                   connected,
                   {"Studio iMac is a display", "Turn Off Unencrypted Connections", "Disconnect"},
                   {"Studio iMac 正在用作显示器", "关闭不加密连接", "断开"}});
    auto first = of(QELPhase::connected(desk));
    first.security = S::encrypted("Studio iMac");
    first.firstConnection = true;
    first.launchAtLogin = false;
    first.launchAtLoginNeedsApproval = true;
    first.launchAtLoginUnavailable = true;
    out.push_back({"connected-first",
                   first,
                   {"Arrange Displays…", "Open at login", "Allow in Login Items…"},
                   {"排列显示器…", "登录时打开", "在「登录项」里允许…"}});
    out.push_back({"interrupted-retrying",
                   of(QELPhase::interrupted(desk, QELReason::notThunderboltCable, true)),
                   {"This cable isn’t a Thunderbolt cable", "Stop", "Check Setup…"},
                   {"这根线不是雷雳线", "停止", "检查配置…"}});
    out.push_back({"interrupted",
                   of(QELPhase::interrupted(desk, QELReason::receiverQuit, false)),
                   {"Try Again", "Check Setup…"},
                   {"重试", "检查配置…"}});
    // Without a tray the hint names the menu button of this window.
    auto noTray = of(QELPhase::interrupted(desk, QELReason::captureFailed, false));
    noTray.menuBarIconHidden = true;
    out.push_back(
        {"interrupted-capture-no-tray",
         noTray,
         {"Try again, or choose Standard · 1440p under Picture in the ≡ menu at the top of this window."},
         {"再试一次，或在本窗口顶部 ≡ 菜单的「画面」里选「标准 · 1440p」。"}});
    out.push_back(
        {"interrupted-share-refused",
         of(QELPhase::interrupted(desk, QELReason::captureFailed, false, QELFailureCause::shareNotAllowed)),
         {"Screen sharing was not allowed", "Try Again", "Check Setup…"},
         {"屏幕共享未获允许", "重试", "检查配置…"}});
    out.push_back(
        {"interrupted-pipewire-retrying",
         of(QELPhase::interrupted(desk, QELReason::captureFailed, true, QELFailureCause::pipeWireGone)),
         {"Screen sharing stopped working", "Trying again…", "Stop"},
         {"屏幕共享中断了", "正在重试…", "停止"}});
    out.push_back(
        {"interrupted-compositor-silent",
         of(QELPhase::interrupted(desk, QELReason::captureFailed, false, QELFailureCause::compositorSilent)),
         {"GNOME’s compositor does not answer", "Try Again", "Check Setup…"},
         {"GNOME 的合成器没有响应", "重试", "检查配置…"}});
    auto inputRefused = of(QELPhase::connected(desk));
    inputRefused.inputRole = QELInputRole::iMacControlsMac;
    inputRefused.receiverInputRefused = true;
    out.push_back({"connected-input-refused",
                   inputRefused,
                   {"Studio iMac is a display", "Disconnect"},
                   {"Studio iMac 正在用作显示器", "断开"}});
    out.push_back(
        {"interrupted-no-cable-interface",
         of(QELPhase::interrupted(desk, QELReason::couldNotConnect, false,
                                  QELFailureCause::noLocalInterface)),
         {"Could not reach the receiver",
          "This computer has no Thunderbolt cable connection. Connect the two computers with a Thunderbolt "
          "cable, then choose Try Again, or choose Check Setup… to connect over the network.",
          "Try Again", "Check Setup…"},
         {"连不上接收端",
          "这台电脑没有雷雳线连接。用雷雳线连接两台电脑后点「重试」，或点「检查配置…」改用网络连接。", "重试",
          "检查配置…"}});
    out.push_back(
        {"interrupted-no-cable-interface-retrying",
         of(QELPhase::interrupted(desk, QELReason::couldNotConnect, true, QELFailureCause::noLocalInterface)),
         {"Could not reach the receiver",
          "This computer has no Thunderbolt cable connection. It connects by itself once a Thunderbolt cable "
          "joins the two computers, or choose Check Setup… to connect over the network.",
          "Trying again…", "Stop", "Check Setup…"},
         {"连不上接收端",
          "这台电脑没有雷雳线连接。用雷雳线连接两台电脑后会自动连接，或点「检查配置…」改用网络连接。",
          "正在重试…", "停止", "检查配置…"}});
    out.push_back({"ownDesktop",
                   of(QELPhase::receiverUsesOwnDesktop(desk)),
                   {"The receiver is using its own desktop"},
                   {"接收端正在用自己的桌面"}});
    out.push_back({"code",
                   of(QELPhase::security(desk, S::needsCode(60, false))),
                   {"Enter the code shown on your receiver", "Pair", "Cancel"},
                   {"输入接收端上的配对码", "配对", "取消"}});
    auto wrong = of(QELPhase::security(desk, S::needsCode(60, true)));
    wrong.codeNote = QELCodeNote::wrong;
    out.push_back({"code-wrong",
                   wrong,
                   {"That code didn’t match. Your receiver is showing a new one."},
                   {"配对码不对。接收端上已换了新码，请重新输入。"}});
    out.push_back({"code-checking",
                   of(QELPhase::security(desk, S::checkingCode())),
                   {"Checking the code…"},
                   {"正在核对配对码…"}});
    out.push_back({"code-expired",
                   of(QELPhase::security(desk, S::codeExpired())),
                   {"The code expired.", "Cancel"},
                   {"配对码已过期。", "取消"}});
    out.push_back({"locked",
                   of(QELPhase::security(desk, S::locked(42))),
                   {"Too many wrong codes. Try again in 42 seconds."},
                   {"输错太多次。请 42 秒后再试。"}});
    out.push_back({"refused",
                   of(QELPhase::security(desk, S::refused(QELSecurityRefusal::receiverKeychain))),
                   {"Could not connect securely", "Try Again"},
                   {"无法安全连接", "重试"}});
    out.push_back({"refused-unencrypted",
                   of(QELPhase::security(desk, S::refused(QELSecurityRefusal::unencryptedNotAllowed))),
                   {"Settings…", "Cancel"},
                   {"设置…", "取消"}});
    out.push_back({"legacy-paired",
                   of(QELPhase::security(desk, S::legacyReceiver(true))),
                   {"Forget This Receiver"},
                   {"忘记这台接收端"}});
    out.push_back({"legacy-ours",
                   of(QELPhase::security(ours, S::legacyReceiver(false))),
                   {"Connect Anyway (Unencrypted)"},
                   {"仍然连接（不加密）"}});
    out.push_back({"legacy-other",
                   of(QELPhase::security(std::nullopt, S::legacyReceiver(false))),
                   {"Connect without encryption?", "Connect Anyway"},
                   {"要不加密连接吗？", "仍然连接"}});
    return out;
}

using testkit::hasContent;

TEST(MainScreenshots, EveryPhaseInBothLanguages) {
    testkit::setReducedMotion(true);
    for (const Scene& scene : scenes()) {
        for (bool zh : {false, true}) {
            QELSenderModel model(scene.preview);
            // As the program builds it: the ≡ button shows where no tray shows the menu.
            auto actions = QELMainActions::forModel(model);
            actions.adoptMenu = [](QMenu&) {};
            QELMainView view(model, QELStrings(zh), actions);
            view.show();
            auto* menuButton = view.findChild<QToolButton*>("menuButton");
            ASSERT_NE(menuButton, nullptr);
            EXPECT_EQ(menuButton->isVisibleTo(&view), scene.preview.menuBarIconHidden) << scene.key;
            const QImage image = testkit::render(view, 2.0);
            const QString name = QString("%1-main-%2.png").arg(zh ? "zh" : "en", scene.key);
            testkit::saveShot(image, name);
            EXPECT_TRUE(hasContent(image)) << name.toStdString();
            const QStringList texts = testkit::visibleTexts(view);
            for (const QString& expected : zh ? scene.zh : scene.en)
                EXPECT_TRUE(texts.contains(expected)) << name.toStdString() << ": " << expected.toStdString()
                                                      << " in " << texts.join(" | ").toStdString();
            EXPECT_FALSE(texts.join("").contains("[[")) << name.toStdString();
            EXPECT_EQ(testkit::cutTexts(view), QStringList()) << name.toStdString();
        }
    }
    testkit::setReducedMotion(false);
}

// GNOME without its remote desktop: the connected view says the receiver's keyboard and mouse do
// not reach this computer, and that the remote desktop is what is missing.
TEST(MainScreenshots, TheReceiversInputRefusedOnGnome) {
    testkit::setReducedMotion(true);
    QELSenderModel::Preview preview = of(QELPhase::connected(receiver("Studio iMac", "Thunderbolt cable")));
    preview.inputRole = QELInputRole::iMacControlsMac;
    preview.receiverInputRefused = true;
    QELDesktopPlaces gnome;
    gnome.gnomeWayland = gnome.gnome = true;
    gnome.tray = false;
    for (bool zh : {false, true}) {
        QELSenderModel model(preview);
        QELMainView view(model, QELStrings(zh).in(gnome), QELMainActions::forModel(model));
        view.show();
        const QImage image = testkit::render(view, 2.0);
        const QString name = QString("%1-main-connected-input-refused-gnome.png").arg(zh ? "zh" : "en");
        testkit::saveShot(image, name);
        const QString note =
            QELTexts::englishOrChinese(zh)("main.connected.receiver_input_refused.gnome_wayland");
        EXPECT_TRUE(testkit::visibleTexts(view).contains(note)) << name.toStdString();
        EXPECT_EQ(testkit::cutTexts(view), QStringList()) << name.toStdString();
    }
    testkit::setReducedMotion(false);
}

TEST(MainScreenshots, AboutInBothLanguages) {
    for (bool zh : {false, true}) {
        QELAboutView about(QELStrings(zh), QELAboutView::Sources::standard());
        about.show();
        const QImage image = testkit::render(about, 2.0);
        testkit::saveShot(image, QString("%1-main-about.png").arg(zh ? "zh" : "en"));
        EXPECT_TRUE(hasContent(image));
        EXPECT_TRUE(testkit::visibleTexts(about).contains(zh ? "开源许可" : "Open Source Licenses"));
        EXPECT_EQ(testkit::cutTexts(about), QStringList());
    }
}

} // namespace
} // namespace lumivane
