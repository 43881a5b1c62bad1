#include "model/QELStrings.h"
#include "testing/ScopedEnvironment.h"

#include <QLocale>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <optional>

namespace lumivane {
namespace {

using P = KGDisplayCapturePreset;
using Sec = QELSecurityState;

const QELStrings en(false);
const QELStrings zh(true);
const QELReceiver kOfficeReceiver{"receiver:A", "Office", "5120 × 2880", true, 5120, true};

TEST(QELStrings, PlaceSpacesOnlyBesideIdeographs) {
    const std::tuple<const char*, const char*, const char*, const char*> cases[] = {
        {"Lumivane", "{app}", "关于{app}", "关于 Lumivane"},
        {"Lumivane", "{app}", "{app}还在启动", "Lumivane 还在启动"},
        {"Lumivane", "{app}", "{app}", "Lumivane"},
        {"Lumivane", "{app}", "打开「{app}」。", "打开「Lumivane」。"},
        {"Lumivane", "{app}", "，{app}。", "，Lumivane。"},
        {"Lumivane", "{app}", "在{app}和{app}里", "在 Lumivane 和 Lumivane 里"},
        {"接收端", "{app}", "打开{app}了", "打开接收端了"},
        {"Lumivane接收端", "{receiver}", "装{receiver}就", "装 Lumivane接收端 就"},
        {"Lumivane", "{app}", "no token here", "no token here"},
        {"Lumivane", "{APP}", "关于{app}", "关于{app}"}, // case-sensitive
        {"", "{app}", "关于{app}", "关于"},
    };
    for (const auto& [value, token, text, expected] : cases)
        EXPECT_EQ(QELStrings::place(value, token, text), expected) << text;
}

TEST(QELStrings, PlainTexts) {
    using Member = std::string (QELStrings::*)() const;
    const std::tuple<Member, const char*, const char*> cases[] = {
        {&QELStrings::aboutApp, "About Lumivane", "关于 Lumivane"},
        {&QELStrings::shortcutStillStarting, "Lumivane is still starting. Try again.",
         "Lumivane 还在启动，请再试一次。"},
        {&QELStrings::permissionTitle, "Lumivane needs to read the X display", "Lumivane 需要读取 X 显示"},
        {&QELStrings::permissionBody,
         "To show this computer’s screen on the receiver, Lumivane must read the X display, and the X server "
         "does not let it. Open Permissions says how to allow it. Lumivane records only the screen it shows "
         "on the receiver, and sends it nowhere else.",
         "要把本机的画面显示到接收端上，Lumivane 需要读取 X 显示，但 X 服务器不允许。「打开权限」会说明怎么"
         "允许。Lumivane 只录制要显示在接收端上的画面，不发往其他任何地方。"},
        {&QELStrings::permissionRestart, "Reopen Lumivane", "重新打开 Lumivane"},
        {&QELStrings::searchingStep1, "On the receiver, open Lumivane Receiver.",
         "在接收端上打开「Lumivane接收端」。"},
        {&QELStrings::menuBarTipSpoken,
         "From now on, brightness, picture and sound are under the Lumivane icon in the system tray.",
         "以后在系统托盘的 Lumivane 图标里调亮度、画面和声音。"},
        {&QELStrings::legacyOriginal,
         "The receiver can’t encrypt, so the connection won’t be encrypted or verified. Installing Lumivane "
         "Receiver on the receiver fixes this.",
         "接收端不支持加密，连接不会加密，也无法确认对方身份。在接收端上装 Lumivane接收端 就能加密。"},
        {&QELStrings::shortcutNoIMac,
         "Can’t find the receiver. Open Lumivane Receiver on the receiver and check the cable.",
         "找不到接收端。在接收端上打开「Lumivane接收端」，再看看线接好了没有。"},
        {&QELStrings::openAppMenu, "Open Lumivane…", "打开 Lumivane…"},
        {&QELStrings::reconnectingToApply, "Reconnecting to apply the change…", "正在重新连接以应用更改…"},
    };
    for (const auto& [member, english, chinese] : cases) {
        EXPECT_EQ((en.*member)(), english);
        EXPECT_EQ((zh.*member)(), chinese);
    }
    // GNOME's compositor shows the screen through its screen cast, whatever the system's version.
    QELDesktopPlaces gnomeWayland;
    gnomeWayland.gnomeWayland = gnomeWayland.gnome = true;
    EXPECT_EQ(QELStrings(false, 15).in(gnomeWayland).permissionTitle(), "Lumivane needs GNOME’s screen cast");
    EXPECT_EQ(QELStrings(true, 15).in(gnomeWayland).permissionTitle(), "Lumivane 需要 GNOME 的屏幕投射");
    EXPECT_EQ(QELStrings(false, 15).in(gnomeWayland).permissionBody(),
              "To show this computer’s screen on the receiver, Lumivane needs GNOME’s screen cast, which is "
              "not running. Open Permissions says what is missing. Lumivane records only the screen it shows "
              "on the receiver, and sends it nowhere else.");
    // Where the desktop portal shares the screen, the person allows it in the desktop's dialog.
    QELDesktopPlaces portal;
    portal.portal = true;
    EXPECT_EQ(QELStrings(false, 15).in(portal).permissionTitle(),
              "Lumivane needs the desktop portal’s screen sharing");
    EXPECT_EQ(
        QELStrings(false, 15).in(portal).permissionBody(),
        "To show this computer’s screen on the receiver, Lumivane asks the desktop portal for it: allow "
        "it in the desktop’s screen-sharing dialog. Lumivane records only the screen it shows on the "
        "receiver, and sends it nowhere else.");
    EXPECT_EQ(QELStrings(true, 15).in(portal).permissionTitle(), "Lumivane 需要桌面门户的屏幕共享");
}

TEST(QELStrings, StatusLines) {
    using Ph = QELPhase;
    const std::tuple<Ph, const char*, const char*> cases[] = {
        {Ph::choose({kOfficeReceiver, kOfficeReceiver}), "Choose a receiver", "请选择接收端"},
        {Ph::ready(kOfficeReceiver), "Office is ready", "Office 已就绪"},
        {Ph::connecting(kOfficeReceiver, QELStage::preparing), "Connecting to Office…", "正在连接 Office…"},
        {Ph::connecting(std::nullopt, QELStage::reaching), "Connecting…", "正在连接…"},
        {Ph::connected(kOfficeReceiver), "Office is a display", "Office 正在用作显示器"},
        {Ph::connected(std::nullopt), "The receiver is a display", "接收端正在用作显示器"},
        {Ph::interrupted(kOfficeReceiver, QELReason::couldNotConnect, false), "Could not reach the receiver",
         "连不上接收端"},
        {Ph::interrupted(kOfficeReceiver, QELReason::captureFailed, true),
         "The picture did not start · trying again", "画面没有出来 · 正在重试"},
        {Ph::receiverUsesOwnDesktop(kOfficeReceiver), "The receiver is using its own desktop",
         "接收端正在用自己的桌面"},
        {Ph::security(kOfficeReceiver, Sec::needsCode(30, false)), "Waiting for the pairing code",
         "等待输入配对码"},
        {Ph::security(kOfficeReceiver, Sec::wrongCode()), "Waiting for the pairing code", "等待输入配对码"},
        {Ph::security(kOfficeReceiver, Sec::codeExpired()), "Waiting for the pairing code", "等待输入配对码"},
        {Ph::security(kOfficeReceiver, Sec::checkingCode()), "Checking the code…", "正在核对配对码…"},
        {Ph::security(kOfficeReceiver, Sec::locked(9)), "Too many wrong codes", "配对码输错太多次"},
        {Ph::security(kOfficeReceiver, Sec::refused(QELSecurityRefusal::version)),
         "Waiting for your answer in the window", "请在窗口里回答"},
        {Ph::security(kOfficeReceiver, Sec::legacyReceiver(true)), "Waiting for your answer in the window",
         "请在窗口里回答"},
        {Ph::needsPermission(), "Needs to read the X display", "需要读取 X 显示"},
        {Ph::searching(), "Looking for the receiver…", "正在找接收端…"},
    };
    for (const auto& [phase, english, chinese] : cases) {
        EXPECT_EQ(en.status(phase), english) << phase.logName();
        EXPECT_EQ(zh.status(phase), chinese) << phase.logName();
    }
}

TEST(QELStrings, StagesReasonsAndHints) {
    EXPECT_EQ(en.stage(QELStage::reaching), "Reaching the receiver");
    EXPECT_EQ(zh.stage(QELStage::preparing), "正在准备显示器");
    EXPECT_EQ(en.stage(QELStage::waitingForPicture), "Waiting for the picture");
    EXPECT_EQ(zh.stage(QELStage::waitingForPicture), "正在等待画面");

    const std::tuple<QELReason, const char*, const char*> titles[] = {
        {QELReason::cableOrReceiverGone, "The receiver is no longer connected", "接收端断开了"},
        {QELReason::notThunderboltCable, "This cable isn’t a Thunderbolt cable", "这根线不是雷雳线"},
        {QELReason::receiverQuit, "The receiver app was closed", "接收端程序关闭了"},
        {QELReason::couldNotConnect, "Could not reach the receiver", "连不上接收端"},
        {QELReason::captureFailed, "The picture did not start", "画面没有出来"},
    };
    for (const auto& [reason, english, chinese] : titles) {
        EXPECT_EQ(en.interruptedTitle(reason), english);
        EXPECT_EQ(zh.interruptedTitle(reason), chinese);
    }

    struct Hint {
        QELReason reason;
        bool retrying;
        bool network;
        const char* english;
        const char* chinese;
    };
    const Hint hints[] = {
        {QELReason::cableOrReceiverGone, true, false,
         "Check the cable. It connects again when the receiver is back.",
         "检查一下线。接收端回来后会自动重新连接。"},
        {QELReason::cableOrReceiverGone, false, false,
         "Check the cable. When the receiver is back, choose Try Again.",
         "检查一下线。接收端回来后，点「重试」。"},
        // Over a network there is no cable to check.
        {QELReason::cableOrReceiverGone, false, true,
         "Check this computer’s network connection and the receiver’s. When the receiver is back, choose Try "
         "Again.",
         "检查本机和接收端的网络连接。接收端回来后，点「重试」。"},
        {QELReason::cableOrReceiverGone, true, true,
         "Check this computer’s network connection and the receiver’s. It connects again when the receiver "
         "is back.",
         "检查本机和接收端的网络连接。接收端回来后会自动重新连接。"},
        {QELReason::notThunderboltCable, true, false,
         "This computer and the receiver are joined over USB, which can’t carry the picture. It connects by "
         "itself "
         "once a Thunderbolt cable is in.",
         "本机和接收端现在是通过 USB 连着的，传不了画面。换上雷雳线后会自动连接。"},
        {QELReason::notThunderboltCable, false, false,
         "This computer and the receiver are joined over USB, which can’t carry the picture. Connect a "
         "Thunderbolt "
         "cable, then choose Try Again.",
         "本机和接收端现在是通过 USB 连着的，传不了画面。换上雷雳线后，点「重试」。"},
        {QELReason::receiverQuit, true, true, "Open Lumivane Receiver on the receiver again.",
         "在接收端上重新打开「Lumivane接收端」。"},
        {QELReason::couldNotConnect, false, true,
         "Over a network, the receiver app must allow network connections first. See the install guide.",
         "经网络连接时，要先在接收端程序里打开局域网模式，步骤见安装指南。"},
        {QELReason::couldNotConnect, true, false,
         "Check that Lumivane Receiver is open on the receiver and the cable is in.",
         "确认接收端上的「Lumivane接收端」开着、线插好了。"},
        {QELReason::captureFailed, false, false,
         "Try again, or choose Standard · 1440p under Picture in the tray menu.",
         "再试一次，或在托盘菜单的「画面」里选「标准 · 1440p」。"},
    };
    for (const auto& h : hints) {
        EXPECT_EQ(en.interruptedHint(h.reason, h.retrying, h.network), h.english);
        EXPECT_EQ(zh.interruptedHint(h.reason, h.retrying, h.network), h.chinese);
    }
}

TEST(QELStrings, ACaptureFailureThePersonCanActOnIsNamedWithItsAdvice) {
    using C = QELFailureCause;
    const auto R = QELReason::captureFailed;
    EXPECT_EQ(en.interruptedTitle(R, C::shareNotAllowed), "Screen sharing was not allowed");
    EXPECT_EQ(en.interruptedHint(R, false, false, C::shareNotAllowed),
              "The desktop did not allow this computer’s screen to be shared. Choose Try Again, then allow "
              "sharing when the desktop asks.");
    EXPECT_EQ(zh.interruptedTitle(R, C::shareNotAllowed), "屏幕共享未获允许");
    EXPECT_EQ(zh.interruptedHint(R, false, false, C::shareNotAllowed),
              "桌面不允许共享本机屏幕。点「重试」，桌面询问时选择允许共享。");
    EXPECT_EQ(en.status(QELPhase::interrupted(kOfficeReceiver, R, true, C::pipeWireGone)),
              "Screen sharing stopped working · trying again");
    // A compositor that hangs is named, with what a person can do: not a picture size to choose. The
    // page may still show once the compositor answers again: logging out is only for one that never does.
    EXPECT_EQ(en.interruptedTitle(R, C::compositorSilent), "GNOME’s compositor does not answer");
    EXPECT_EQ(en.interruptedHint(R, false, false, C::compositorSilent),
              "GNOME’s compositor, which shows this computer’s screen, did not answer Lumivane. Choose Try "
              "Again once it answers; if it never does, log out and back in to restart it.");
    EXPECT_EQ(zh.interruptedTitle(R, C::compositorSilent), "GNOME 的合成器没有响应");
    EXPECT_EQ(zh.interruptedHint(R, false, false, C::compositorSilent),
              "显示本机屏幕的 GNOME 合成器没有回应 Lumivane。等它响应后点「重试」；如果它一直不响应，请注销后"
              "重新登录以重启它。");

    // Every cause in both languages: its own title and hint, neither the generic ones nor a missing
    // key; only an ending that is tried again by itself says so while retrying.
    for (const QELStrings& strings : {en, zh}) {
        const auto generic = strings.interruptedHint(R, false, false);
        for (C cause :
             {C::shareCancelled, C::shareNotAllowed, C::shareStopped, C::pipeWireGone, C::compositorSilent}) {
            const std::string name(rawValue(cause));
            const auto title = strings.interruptedTitle(R, cause);
            const auto hint = strings.interruptedHint(R, false, false, cause);
            const auto retrying = strings.interruptedHint(R, true, false, cause);
            EXPECT_NE(title, strings.interruptedTitle(R)) << name;
            EXPECT_NE(hint, generic) << name;
            for (const auto& text : {title, hint, retrying})
                EXPECT_TRUE(!text.empty() && text.find("[[") == std::string::npos) << name << ": " << text;
            const bool triedAgain =
                cause == C::shareStopped || cause == C::pipeWireGone || cause == C::compositorSilent;
            EXPECT_EQ(retrying != hint, triedAgain) << name;
        }
        // Other reasons keep their own texts whatever cause is passed.
        EXPECT_EQ(strings.interruptedTitle(QELReason::receiverQuit, C::shareStopped),
                  strings.interruptedTitle(QELReason::receiverQuit));
    }
}

TEST(QELStrings, AMissingInterfaceNamesTheTransportAndTheWayOut) {
    using C = QELFailureCause;
    const auto R = QELReason::couldNotConnect;
    EXPECT_EQ(en.interruptedTitle(R, C::noLocalInterface), en.interruptedTitle(R));
    EXPECT_EQ(
        en.interruptedHint(R, false, false, C::noLocalInterface),
        "This computer has no Thunderbolt cable connection. Connect the two computers with a Thunderbolt "
        "cable, then choose Try Again, or choose Check Setup… to connect over the network.");
    EXPECT_EQ(en.interruptedHint(R, false, true, C::noLocalInterface),
              "This computer has no network connection to reach the receiver over. Connect it to the "
              "receiver’s network, then choose Try Again, or choose Check Setup… to connect over the "
              "Thunderbolt cable.");
    EXPECT_EQ(zh.interruptedHint(R, false, false, C::noLocalInterface),
              "这台电脑没有雷雳线连接。用雷雳线连接两台电脑后点「重试」，或点「检查配置…」改用网络连接。");
    EXPECT_EQ(zh.interruptedHint(R, false, true, C::noLocalInterface),
              "这台电脑没有能连到接收端的网络。接入接收端所在的网络后点「重试」，或点「检查配置…」改用雷雳线"
              "连接。");
    // While the connection loop runs it connects by itself once the interface is there.
    EXPECT_EQ(en.interruptedHint(R, true, false, C::noLocalInterface),
              "This computer has no Thunderbolt cable connection. It connects by itself once a Thunderbolt "
              "cable joins the two computers, or choose Check Setup… to connect over the network.");
    EXPECT_EQ(en.interruptedHint(R, true, true, C::noLocalInterface),
              "This computer has no network connection to reach the receiver over. It connects by itself "
              "once this computer is on the receiver’s network, or choose Check Setup… to connect over the "
              "Thunderbolt cable.");
    EXPECT_EQ(zh.interruptedHint(R, true, false, C::noLocalInterface),
              "这台电脑没有雷雳线连接。用雷雳线连接两台电脑后会自动连接，或点「检查配置…」改用网络连接。");
    EXPECT_EQ(zh.interruptedHint(R, true, true, C::noLocalInterface),
              "这台电脑没有能连到接收端的网络。接入接收端所在的网络后会自动连接，或点「检查配置…」改用雷雳线"
              "连接。");
    EXPECT_EQ(en.interruptedHint(QELReason::captureFailed, false, false, C::noLocalInterface),
              en.interruptedHint(QELReason::captureFailed, false, false));
}

TEST(QELStrings, Refusals) {
    using R = QELSecurityRefusal;
    const std::tuple<R, const char*, const char*> cases[] = {
        {R::notOnCable, "Pairing needs the Thunderbolt cable the first time. Plug it in and try again.",
         "第一次配对需要用雷雳线连接。插上线再试。"},
        {R::receiverKeychain,
         "The receiver can’t read its keychain (it may be locked), so the connection can’t be encrypted. Log "
         "in "
         "on the receiver and try again.",
         "接收端读不到它的钥匙串（可能已锁定），无法加密连接。请在接收端上登录后再试。"},
        {R::senderKeychain,
         "This computer can’t read its pairing keys in ~/.local/share/Lumivane/keychain, so the connection "
         "can’t be encrypted.",
         "本机读不到 ~/.local/share/Lumivane/keychain 里的配对密钥，无法加密连接。"},
        {R::version, "The receiver app is a different version. Update both to the same version.",
         "接收端和本机的版本不一致。请把两台都更新到同一版本。"},
        {R::protocolError, "The connection to the receiver failed a security check. Try again.",
         "与接收端的连接没通过安全检查。请重试。"},
        {R::cancelled, "Pairing was cancelled.", "配对已取消。"},
        {R::unencryptedNotAllowed,
         "This receiver can only connect without encryption, and unencrypted connections are turned off.",
         "这台接收端只能不加密连接，而你已关闭不加密连接。"},
    };
    const testkit::ScopedEnvironment folders{{"HOME", "/home/ada"}, {"XDG_DATA_HOME", nullptr}};
    for (const auto& [refusal, english, chinese] : cases) {
        EXPECT_EQ(en.refused(refusal), english);
        EXPECT_EQ(zh.refused(refusal), chinese);
    }
}

TEST(QELStrings, TextsWithArguments) {
    EXPECT_EQ(en.connectingTitle(std::nullopt), "Connecting");
    EXPECT_EQ(zh.connectingTitle("书房"), "正在连接 书房");
    EXPECT_EQ(en.codeLocked(1), "Too many wrong codes. Try again in 1 second.");
    EXPECT_EQ(en.codeLocked(2), "Too many wrong codes. Try again in 2 seconds.");
    EXPECT_EQ(en.codeLocked(0), "Too many wrong codes. Try again in 0 seconds.");
    EXPECT_EQ(zh.codeLocked(1), "输错太多次。请 1 秒后再试。");
    // Without a tray the window's menu button is the way to them.
    EXPECT_EQ(en.menuBarHiddenTip(),
              "Brightness, picture and sound are under the menu button at the top of this window.");
    EXPECT_EQ(zh.menuBarHiddenTip(), "亮度、画面和声音在本窗口顶部的菜单按钮里。");
    EXPECT_EQ(en.shortcutPictureNotOffered(P::native5k),
              "5K · 48 Hz is not in this receiver’s Picture menu.");
    EXPECT_EQ(zh.shortcutPictureNotOffered(P::crisp2160p60),
              "这台接收端的「画面」菜单里没有「流畅 · 4K 60」。");
    EXPECT_EQ(en.iMacPermissionHint("Accessibility"),
              "On the receiver: System Settings › Privacy & Security › Accessibility › Lumivane Receiver.");
    EXPECT_EQ(zh.iMacPermissionHint("辅助功能"),
              "在接收端上：系统设置 › 隐私与安全性 › 辅助功能 › Lumivane接收端。");
    // This computer's permission is said in its desktop's words, the receiver's by its name there.
    EXPECT_EQ(en.thisComputerPermissionMissing(Permissions::Kind::accessibility),
              "The X server does not take Lumivane’s input");
    EXPECT_EQ(en.thisComputerPermissionHint(Permissions::Kind::accessibility),
              "The X server’s XTEST extension is missing: Lumivane Settings › Advanced › Full Console › "
              "Permissions says how to turn it on.");
    EXPECT_EQ(zh.thisComputerPermissionMissing(Permissions::Kind::accessibility),
              "X 服务器不接受 Lumivane 的输入");
    EXPECT_EQ(zh.thisComputerPermissionHint(Permissions::Kind::accessibility),
              "X 服务器缺少 XTEST 扩展：「Lumivane 设置 › 高级 › 完整控制台 › 权限」会说明怎么打开它。");
    EXPECT_EQ(en.permissionMissing("Accessibility"), "Accessibility is not allowed");
    EXPECT_EQ(zh.permissionMissing("辅助功能"), "未允许「辅助功能」");
    EXPECT_EQ(en.inputRoleName(QELInputRole::off), "Off");
    EXPECT_EQ(en.inputRoleName(QELInputRole::macControlsIMac), "Control the receiver from this computer");
    EXPECT_EQ(zh.inputRoleName(QELInputRole::iMacControlsMac), "用接收端控制本机");
    {
        const testkit::ScopedEnvironment folders{{"HOME", "/home/ada"}, {"XDG_DATA_HOME", nullptr}};
        EXPECT_EQ(en.forgetFailed("Office"),
                  "Couldn’t forget “Office”. This computer could not delete its "
                  "pairing keys in ~/.local/share/Lumivane/keychain; it is still paired.");
        EXPECT_EQ(
            zh.forgetFailed("书房"),
            "没能忘记“书房”：本机没能删除 ~/.local/share/Lumivane/keychain 里的配对密钥，它仍是已配对状态。");
    }
    EXPECT_EQ(en.forgetConfirm("Office"), "Forget “Office”? You’ll enter its pairing code again next time.");
    EXPECT_EQ(zh.forgetConfirm("书房"), "忘记“书房”？下次连接要重新输入配对码。");
    EXPECT_EQ(en.updateAvailableMenu("1.2"), "Version 1.2 is available…");
    EXPECT_EQ(zh.updateAvailableMenu("1.2"), "有新版本 1.2…");
    EXPECT_EQ(en.menuConnectTo("Office"), "Use Office as Display");
    EXPECT_EQ(zh.menuConnectTo("书房"), "把 书房 用作显示器");
}

// The pairing keys' folder as the program keeps it, the home folder shown as ~.
TEST(QELStrings, ThePairingKeysFolderIsWhereTheProgramKeepsThem) {
    const struct {
        const char* home;
        const char* dataHome;
        const char* shown;
    } cases[] = {
        {"/home/ada", nullptr, "~/.local/share/Lumivane/keychain"},
        {"/home/ada", "/home/ada/data", "~/data/Lumivane/keychain"},
        {"/home/ada", "/srv/ada", "/srv/ada/Lumivane/keychain"},
        {"/home/ada", "relative", "~/.local/share/Lumivane/keychain"}, // not absolute: not an XDG folder
        {"/home/ad", "/home/ada/data", "/home/ada/data/Lumivane/keychain"},
    };
    for (const auto& c : cases) {
        const testkit::ScopedEnvironment folders{{"HOME", c.home}, {"XDG_DATA_HOME", c.dataHome}};
        EXPECT_EQ(QELStrings::pairingKeysFolder(), c.shown)
            << c.home << " " << (c.dataHome ? c.dataHome : "-");
    }
}

TEST(QELStrings, LiveLine) {
    EXPECT_EQ(en.liveLine(P::native5k60Experimental, 0), "5K");
    EXPECT_EQ(en.liveLine(P::standard1080p, -3), "1080p");
    EXPECT_EQ(en.liveLine(P::native45k60, 75), "4.5K · 60 fps sent");
    EXPECT_EQ(zh.liveLine(P::crisp2160p60, 42), "4K · 已发送 42 帧/秒");
    EXPECT_EQ(en.liveLine(P::smooth1800p60, 1), "1800p · 1 fps sent");
    EXPECT_EQ(en.liveLine(P::standard1440p, 30), "1440p · 30 fps sent");
}

TEST(QELStrings, PictureNames) {
    const std::tuple<P, const char*, const char*> cases[] = {
        {P::standard1080p, "1920 × 1080 @ 30", "1920 × 1080 @ 30"},
        {P::smooth1080p60, "1920 × 1080 @ 60", "1920 × 1080 @ 60"},
        {P::standard1440p, "1440p · 30 Hz", "1440p · 30 Hz"},
        {P::smooth1440p60, "Standard · 1440p", "标准 · 1440p"},
        {P::smooth1800p60, "3200 × 1800 @ 60", "3200 × 1800 @ 60"},
        {P::crisp2160p60, "Smooth · 4K 60", "流畅 · 4K 60"},
        {P::retina4k60, "4K · 60 Hz", "4K · 60 Hz"},
        {P::native45k60, "4.5K · 60 Hz", "4.5K · 60 Hz"},
        {P::native5k, "5K · 48 Hz", "5K · 48 Hz"},
        {P::native5k60Experimental, "5K · 60 Hz", "5K · 60 Hz"},
    };
    for (const auto& [preset, english, chinese] : cases) {
        EXPECT_EQ(en.pictureName(preset), english);
        EXPECT_EQ(zh.pictureName(preset), chinese);
    }
}

TEST(QELStrings, PairedOnInTheRegionsChinese) {
    qputenv("TZ", "UTC");
    const auto date =
        std::chrono::system_clock::time_point(std::chrono::seconds(1767614400)); // 2026-01-05 12:00 UTC
    EXPECT_EQ(en.pairedOn(date, QLocale(QStringLiteral("en_US"))), "Paired Jan 5, 2026");
    EXPECT_EQ(zh.pairedOn(date, QLocale(QStringLiteral("en_US"))), "2026年1月5日配对");
    EXPECT_EQ(zh.pairedOn(date, QLocale(QLocale::C)), "2026年1月5日配对"); // no region: CN
}

} // namespace
} // namespace lumivane
