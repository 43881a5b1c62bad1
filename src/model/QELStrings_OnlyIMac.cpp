#include "model/QELStrings.h"

namespace lumivane {

std::string QELStrings::onlyIMacSummary(int ready, int total) const {
    const std::string r = std::to_string(ready), t = std::to_string(total);
    if (zh) return "以后只用接收端：已准备好 " + r + " / " + t + " 项";
    return "Use only the receiver: " + r + " of " + t + " ready";
}

std::string QELStrings::onlyIMacRow(QELOnlyIMacRules::Row row, QELOnlyIMacRules::State state) const {
    using Row = QELOnlyIMacRules::Row;
    switch (row) {
    case Row::screenRecording:
        if (state == QELOnlyIMacRules::State::done)
            return zh ? "已允许「" + screenRecordingSetting() + "」" : screenRecordingSetting() + " allowed";
        return zh ? "允许「" + screenRecordingSetting() + "」" : "Allow " + screenRecordingSetting();
    case Row::openAtLogin:
        return zh ? "登录时打开" : "Open at login";
    case Row::autoConnect:
        return zh ? "接上线就自动连接" : "Connect automatically when the cable goes in";
    case Row::keyboardMouse:
        return (zh ? "键盘与鼠标：" : "Keyboard & Mouse: ") + inputRoleName(QELInputRole::iMacControlsMac);
    case Row::screenSharing:
        return onlyIMacSharing(zh ? "屏幕共享" : "Screen Sharing", state);
    case Row::remoteLogin:
        return onlyIMacSharing(zh ? "远程登录" : "Remote Login", state);
    }
    return {};
}

std::string QELStrings::onlyIMacSharing(const std::string& setting, QELOnlyIMacRules::State state) const {
    using State = QELOnlyIMacRules::State;
    switch (state) {
    case State::done:
        return zh ? "已打开「" + setting + "」" : setting + " is on";
    case State::turnOn:
    case State::openSettings:
    case State::moveToApplications:
        return zh ? "打开「" + setting + "」" : "Turn on " + setting;
    case State::check:
        return setting;
    }
    return setting;
}

} // namespace lumivane
