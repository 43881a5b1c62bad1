#include "model/QELBrightnessStrings.h"

#include "model/QELStrings.h"

namespace lumivane {

namespace {

std::string withApp(const std::string& chineseTemplate) {
    return QELStrings::place(QELStrings::appNameChinese, "{app}", chineseTemplate);
}

} // namespace

std::string QELBrightnessStrings::switchTitle() const {
    return zh ? "用亮度键调接收端" : "Brightness keys adjust the receiver";
}

std::string QELBrightnessStrings::switchExplanation() const {
    return zh ? "指针在接收端上时，F1、F2 调接收端的亮度。"
              : "With the pointer on the receiver, F1 and F2 change its brightness.";
}

std::string QELBrightnessStrings::why() const {
    if (zh)
        return withApp("要识别这些按键，{app}需要「辅助功能」权限。它只看 F1、F2 和亮度键，不记录任何按键。");
    return std::string("To notice these keys, ") + QELStrings::appName +
           " needs Accessibility permission. It looks only at F1, F2 and the brightness keys, and records "
           "nothing.";
}

std::string QELBrightnessStrings::needsPermission() const {
    if (zh)
        return withApp("请在「系统设置 › 隐私与安全性 › 辅助功能」里打开{app}。在那之前，按键仍归这台电脑。");
    return std::string("Turn on ") + QELStrings::appName +
           " in System Settings › Privacy & Security › Accessibility. Until then, the keys stay with this "
           "computer.";
}

std::string QELBrightnessStrings::openSettingsButton() const {
    return zh ? "打开系统设置" : "Open System Settings";
}

} // namespace lumivane
