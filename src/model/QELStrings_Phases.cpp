#include "model/QELStrings.h"

namespace lumivane {

std::string QELStrings::status(const QELPhase& phase) const {
    using K = QELPhase::Kind;
    const auto name = [&]() -> std::optional<std::string> {
        if (phase.receiver()) return phase.receiver()->name;
        return std::nullopt;
    };
    switch (phase.kind()) {
    case K::choose:
        return zh ? "请选择接收端" : "Choose a receiver";
    case K::ready:
        return name().value_or("") + (zh ? " 已就绪" : " is ready");
    case K::connecting:
        return connectingTitle(name()) + "…";
    case K::connected:
        return connectedTitle(name());
    case K::interrupted:
        return interruptedTitle(phase.reason()) +
               (phase.retrying() ? (zh ? " · 正在重试" : " · trying again") : "");
    case K::receiverUsesOwnDesktop:
        return zh ? "接收端正在用自己的桌面" : "The receiver is using its own desktop";
    case K::security:
        switch (phase.securityState().kind()) {
        case QELSecurityState::Kind::needsCode:
        case QELSecurityState::Kind::wrongCode:
        case QELSecurityState::Kind::codeExpired:
            return zh ? "等待输入配对码" : "Waiting for the pairing code";
        case QELSecurityState::Kind::checkingCode:
            return zh ? "正在核对配对码…" : "Checking the code…";
        case QELSecurityState::Kind::locked:
            return zh ? "配对码输错太多次" : "Too many wrong codes";
        default:
            return zh ? "请在窗口里回答" : "Waiting for your answer in the window";
        }
    case K::needsPermission:
        return zh ? "需要「" + screenRecordingSetting() + "」权限"
                  : "Needs " + screenRecordingSetting() + " permission";
    case K::searching:
        return zh ? "正在找接收端…" : "Looking for the receiver…";
    }
    return {};
}

std::string QELStrings::connectingTitle(const std::optional<std::string>& receiverName) const {
    if (!receiverName) return zh ? "正在连接" : "Connecting";
    return (zh ? "正在连接 " : "Connecting to ") + *receiverName;
}

std::string QELStrings::stage(QELStage stage) const {
    switch (stage) {
    case QELStage::reaching:
        return zh ? "正在联系接收端" : "Reaching the receiver";
    case QELStage::preparing:
        return zh ? "正在准备显示器" : "Preparing the display";
    case QELStage::waitingForPicture:
        return zh ? "正在等待画面" : "Waiting for the picture";
    }
    return {};
}

std::string QELStrings::connectedTitle(const std::optional<std::string>& receiverName) const {
    if (!receiverName) return zh ? "接收端正在用作显示器" : "The receiver is a display";
    return *receiverName + (zh ? " 正在用作显示器" : " is a display");
}

std::string QELStrings::interruptedTitle(QELReason reason) const {
    switch (reason) {
    case QELReason::cableOrReceiverGone:
        return zh ? "接收端断开了" : "The receiver is no longer connected";
    case QELReason::notThunderboltCable:
        return zh ? "这根线不是雷雳线" : "This cable isn’t a Thunderbolt cable";
    case QELReason::receiverQuit:
        return zh ? "接收端程序关闭了" : "The receiver app was closed";
    case QELReason::couldNotConnect:
        return zh ? "连不上接收端" : "Could not reach the receiver";
    case QELReason::captureFailed:
        return zh ? "画面没有出来" : "The picture did not start";
    }
    return {};
}

std::string QELStrings::interruptedHint(QELReason reason, bool retrying, bool overNetwork) const {
    switch (reason) {
    case QELReason::cableOrReceiverGone:
        if (retrying)
            return zh ? "检查一下线。接收端回来后会自动重新连接。"
                      : "Check the cable. It connects again when the receiver is back.";
        return zh ? "检查一下线。接收端回来后，点「重试」。"
                  : "Check the cable. When the receiver is back, choose Try Again.";
    case QELReason::notThunderboltCable:
        if (retrying)
            return zh ? "本机和接收端现在是通过 USB 连着的，传不了画面。换上雷雳线后会自动连接。"
                      : "This computer and the receiver are joined over USB, which can’t carry the picture. "
                        "It "
                        "connects by itself once a Thunderbolt cable is in.";
        return zh ? "本机和接收端现在是通过 USB 连着的，传不了画面。换上雷雳线后，点「重试」。"
                  : "This computer and the receiver are joined over USB, which can’t carry the picture. "
                    "Connect a "
                    "Thunderbolt cable, then choose Try Again.";
    case QELReason::receiverQuit:
        return pick(std::string("Open ") + receiverAppName + " on the receiver again.",
                    "在接收端上重新打开「{receiver}」。");
    case QELReason::couldNotConnect:
        if (overNetwork)
            return zh ? "经网络连接时，要先在接收端程序里打开局域网模式，步骤见安装指南。"
                      : "Over a network, the receiver app must allow network connections first. See the "
                        "install "
                        "guide.";
        return pick(std::string("Check that ") + receiverAppName +
                        " is open on the receiver and the cable is in.",
                    "确认接收端上的「{receiver}」开着、线插好了。");
    case QELReason::captureFailed: {
        const std::string picture = pictureName(KGDisplayCapturePreset::smooth1440p60);
        if (zh) return "再试一次，或在托盘菜单的「画面」里选「" + picture + "」。";
        return "Try again, or choose " + picture + " under Picture in the tray menu.";
    }
    }
    return {};
}

std::string QELStrings::refused(QELSecurityRefusal refusal) const {
    switch (refusal) {
    case QELSecurityRefusal::notOnCable:
        return zh ? "第一次配对需要用雷雳线连接。插上线再试。"
                  : "Pairing needs the Thunderbolt cable the first time. Plug it in and try again.";
    case QELSecurityRefusal::receiverKeychain:
        return zh ? "接收端读不到它的钥匙串（可能已锁定），无法加密连接。请在接收端上登录后再试。"
                  : "The receiver can’t read its keychain (it may be locked), so the connection can’t be "
                    "encrypted. Log in on the receiver and try again.";
    case QELSecurityRefusal::senderKeychain:
        return zh ? "本机读不到钥匙串，无法加密连接。"
                  : "This computer can’t read its keychain, so the connection can’t be encrypted.";
    case QELSecurityRefusal::version:
        return zh ? "接收端和本机的版本不一致。请把两台都更新到同一版本。"
                  : "The receiver app is a different version. Update both to the same version.";
    case QELSecurityRefusal::protocolError:
        return zh ? "与接收端的连接没通过安全检查。请重试。"
                  : "The connection to the receiver failed a security check. Try again.";
    case QELSecurityRefusal::cancelled:
        return zh ? "配对已取消。" : "Pairing was cancelled.";
    case QELSecurityRefusal::unencryptedNotAllowed:
        return zh ? "这台接收端只能不加密连接，而你已关闭不加密连接。"
                  : "This receiver can only connect without encryption, and unencrypted connections are "
                    "turned off.";
    }
    return {};
}

std::string QELStrings::codeLocked(int64_t seconds) const {
    const std::string n = std::to_string(seconds);
    if (zh) return "输错太多次。请 " + n + " 秒后再试。";
    return "Too many wrong codes. Try again in " + n + (seconds == 1 ? " second." : " seconds.");
}

} // namespace lumivane
