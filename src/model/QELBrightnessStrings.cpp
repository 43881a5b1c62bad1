#include "model/QELBrightnessStrings.h"

#include "model/QELStrings.h"

namespace lumivane {

namespace {

std::string withApp(const std::string& chineseTemplate) {
    return QELStrings::place(QELStrings::appNameChinese, "{app}", chineseTemplate);
}

} // namespace

std::string QELBrightnessStrings::switchTitle() const {
    return zh ? "用亮度键调 iMac" : "Brightness keys adjust the iMac";
}

std::string QELBrightnessStrings::switchExplanation() const {
    return zh ? "指针在 iMac 上时，F1、F2 调 iMac 的亮度。有触控栏的 Mac：按住 fn 再按 F1 或 F2。"
              : "With the pointer on the iMac, F1 and F2 change its brightness. On a Mac with a Touch Bar, "
                "hold fn and press F1 or F2.";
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
        return withApp("请在「系统设置 › 隐私与安全性 › 辅助功能」里打开{app}。在那之前，按键仍归这台 Mac。");
    return std::string("Turn on ") + QELStrings::appName +
           " in System Settings › Privacy & Security › Accessibility. Until then, the keys stay with this "
           "Mac.";
}

std::string QELBrightnessStrings::openSettingsButton() const {
    return zh ? "打开系统设置" : "Open System Settings";
}

} // namespace lumivane
