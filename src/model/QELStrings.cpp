#include "model/QELStrings.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace lumivane {

namespace {

// CJK Unified Ideographs all lie in the basic plane: one UTF-16 unit each.
bool isCJKIdeograph(const QString& text, qsizetype index) {
    if (index < 0 || index >= text.size()) return false;
    const char16_t unit = text.at(index).unicode();
    return unit >= 0x4E00 && unit <= 0x9FFF;
}

} // namespace

std::string QELStrings::place(const std::string& value, const std::string& token, const std::string& text) {
    const bool asciiValue = !value.empty() && static_cast<unsigned char>(value.front()) < 128;
    const QString v = QString::fromStdString(value);
    const QString t = QString::fromStdString(token);
    QString result = QString::fromStdString(text);
    if (t.isEmpty()) return text;
    qsizetype from = 0;
    for (qsizetype at; (at = result.indexOf(t, from, Qt::CaseSensitive)) >= 0;) {
        const qsizetype after = at + t.size();
        const bool spaceBefore = asciiValue && isCJKIdeograph(result, at - 1);
        const bool spaceAfter = asciiValue && isCJKIdeograph(result, after);
        const QString filled = (spaceBefore ? QStringLiteral(" ") : QString()) + v +
                               (spaceAfter ? QStringLiteral(" ") : QString());
        result.replace(at, t.size(), filled);
        from = at + filled.size();
    }
    return result.toStdString();
}

std::string QELStrings::pick(const std::string& english, const std::string& chineseTemplate) const {
    if (!zh) return english;
    return place(receiverAppNameChinese, "{receiver}", place(appNameChinese, "{app}", chineseTemplate));
}

std::string QELStrings::screenRecordingSetting() const {
    if (systemMajor >= 15) return zh ? "录屏与系统录音" : "Screen & System Audio Recording";
    return zh ? "屏幕录制" : "Screen Recording";
}

std::string QELStrings::aboutApp() const {
    return pick(std::string("About ") + appName, "关于{app}");
}

std::string QELStrings::shortcutStillStarting() const {
    return pick(std::string(appName) + " is still starting. Try again.", "{app}还在启动，请再试一次。");
}

std::string QELStrings::permissionTitle() const {
    return (zh ? "允许" : "Allow ") + screenRecordingSetting();
}

std::string QELStrings::permissionBody() const {
    return pick(std::string("To show this computer’s screen on the receiver, ") + appName +
                    " needs your permission. It records only the screen it shows on the receiver, and sends "
                    "it nowhere else.",
                "要把本机的画面显示到接收端上，{app}"
                "需要你的允许。它只录制要显示在接收端上的画面，不发往其他任何地方。");
}

std::string QELStrings::permissionRestart() const {
    return pick(std::string("Reopen ") + appName, "重新打开{app}");
}

std::string QELStrings::searchingStep1() const {
    return pick(std::string("On the receiver, open ") + receiverAppName + ".",
                "在接收端上打开「{receiver}」。");
}

std::string QELStrings::menuBarTipSpoken() const {
    return pick(std::string("From now on, brightness, picture and sound are under the ") + appName +
                    " icon in the system tray.",
                "以后在系统托盘的{app}图标里调亮度、画面和声音。");
}

std::string QELStrings::legacyOriginal() const {
    return pick(std::string("The receiver can’t encrypt, so the connection won’t be encrypted or verified. "
                            "Installing ") +
                    receiverAppName + " on the receiver fixes this.",
                "接收端不支持加密，连接不会加密，也无法确认对方身份。在接收端上装{receiver}就能加密。");
}

std::string QELStrings::shortcutNoIMac() const {
    return pick(std::string("Can’t find the receiver. Open ") + receiverAppName +
                    " on the receiver and check the cable.",
                "找不到接收端。在接收端上打开「{receiver}」，再看看线接好了没有。");
}

std::string QELStrings::openAppMenu() const {
    return pick(std::string("Open ") + appName + "…", "打开{app}…");
}

std::string QELStrings::reconnectingToApply() const {
    return zh ? "正在重新连接以应用更改…" : "Reconnecting to apply the change…";
}

std::string QELStrings::menuBarHiddenTip() const {
    return zh ? "亮度、画面和声音在本窗口顶部的菜单按钮里。"
              : "Brightness, picture and sound are under the menu button at the top of this window.";
}

std::string QELStrings::shortcutPictureNotOffered(KGDisplayCapturePreset preset) const {
    if (zh) return "这台接收端的「画面」菜单里没有「" + pictureName(preset) + "」。";
    return pictureName(preset) + " is not in this receiver’s Picture menu.";
}

std::string QELStrings::pictureRefused(KGDisplayCapturePreset preset, QELPictureRules::Refusal refusal,
                                       int panelWidth) const {
    const std::string name = pictureName(preset);
    const std::string width = std::to_string(panelWidth);
    switch (refusal) {
    case QELPictureRules::Refusal::panelTooSmall:
        if (zh) return "「" + name + "」比接收端的面板宽（面板横向 " + width + " 像素）。";
        return name + " is wider than the receiver’s panel (" + width + " pixels across).";
    case QELPictureRules::Refusal::needsHEVC:
        if (zh) return "「" + name + "」需要 HEVC，而接收端不能解码 HEVC。";
        return name + " needs HEVC, and the receiver cannot decode HEVC.";
    case QELPictureRules::Refusal::notInMenu:
        break;
    }
    return shortcutPictureNotOffered(preset);
}

std::string QELStrings::iMacPermissionHint(const std::string& setting) const {
    return pick("On the receiver: System Settings › Privacy & Security › " + setting + " › " +
                    receiverAppName + ".",
                "在接收端上：系统设置 › 隐私与安全性 › " + setting + " › {receiver}。");
}

std::string QELStrings::thisMacPermissionHint(const std::string& setting) const {
    return pick("On this computer: System Settings › Privacy & Security › " + setting + " › " + appName + ".",
                "在本机上：系统设置 › 隐私与安全性 › " + setting + " › {app}。");
}

std::string QELStrings::permissionMissing(const std::string& setting) const {
    return zh ? "未允许「" + setting + "」" : setting + " is not allowed";
}

std::string QELStrings::inputRoleName(QELInputRole role) const {
    switch (role) {
    case QELInputRole::off:
        return zh ? "关" : "Off";
    case QELInputRole::macControlsIMac:
        return zh ? "用本机控制接收端" : "Control the receiver from this computer";
    case QELInputRole::iMacControlsMac:
        return zh ? "用接收端控制本机" : "Control this computer from the receiver";
    }
    return {};
}

std::string QELStrings::pairedOn(std::chrono::system_clock::time_point date) const {
    return pairedOn(date, QLocale::system());
}

std::string QELStrings::pairedOn(std::chrono::system_clock::time_point date, const QLocale& current) const {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count();
    const QDate day = QDateTime::fromSecsSinceEpoch(seconds).date(); // local time zone
    QString formatted;
    if (zh) {
        const QString region = QLocale::territoryToCode(current.territory());
        const QLocale chinese(QStringLiteral("zh_Hans_") +
                              (region.isEmpty() ? QStringLiteral("CN") : region));
        formatted = chinese.toString(day, QStringLiteral("yyyy年M月d日"));
        return formatted.toStdString() + "配对";
    }
    // The abbreviated date: the locale's long form without the weekday, with short month names.
    QString format = current.dateFormat(QLocale::LongFormat);
    format.remove(QStringLiteral("dddd, ")).remove(QStringLiteral("dddd "));
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    formatted = current.toString(day, format);
    return "Paired " + formatted.toStdString();
}

std::string QELStrings::forgetFailed(const std::string& receiverName) const {
    if (zh) return "没能忘记“" + receiverName + "”：本机钥匙串拒绝了删除，它仍是已配对状态。";
    return "Couldn’t forget “" + receiverName + "”. This computer’s keychain refused; it is still paired.";
}

std::string QELStrings::forgetConfirm(const std::string& receiverName) const {
    if (zh) return "忘记“" + receiverName + "”？下次连接要重新输入配对码。";
    return "Forget “" + receiverName + "”? You’ll enter its pairing code again next time.";
}

std::string QELStrings::liveLine(KGDisplayCapturePreset preset, int fps) const {
    using P = KGDisplayCapturePreset;
    std::string label;
    switch (preset) {
    case P::standard1080p:
    case P::smooth1080p60:
        label = "1080p";
        break;
    case P::standard1440p:
    case P::smooth1440p60:
        label = "1440p";
        break;
    case P::smooth1800p60:
        label = "1800p";
        break;
    case P::crisp2160p60:
    case P::retina4k60:
        label = "4K";
        break;
    case P::native45k60:
        label = "4.5K";
        break;
    case P::native5k:
    case P::native5k60Experimental:
        label = "5K";
        break;
    }
    if (fps <= 0) return label;
    const std::string rate = std::to_string(std::min(fps, 60));
    return label + " · " + (zh ? "已发送 " + rate + " 帧/秒" : rate + " fps sent");
}

std::string QELStrings::updateAvailableMenu(const std::string& version) const {
    return zh ? "有新版本 " + version + "…" : "Version " + version + " is available…";
}

std::string QELStrings::menuConnectTo(const std::string& receiverName) const {
    return zh ? "把 " + receiverName + " 用作显示器" : "Use " + receiverName + " as Display";
}

std::string QELStrings::pictureName(KGDisplayCapturePreset preset) const {
    return lumivane::pictureName(preset, zh);
}

} // namespace lumivane

namespace lumivane {

// A copy that is not installed cannot open at login; this desktop has no Applications folder to
// move it into.
std::string QELStrings::installToOpenAtLogin() const {
    return pick("Install Lumivane to open it at login.", "安装 {app} 后，才能登录时打开。");
}

} // namespace lumivane
