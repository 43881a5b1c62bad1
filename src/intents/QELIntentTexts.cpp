#include "intents/QELIntentTexts.h"

#include <array>

namespace lumivane::QELIntentTexts {

namespace {

constexpr std::array<QELIntentText, 7> kIntents{{
    {"UseAsDisplay", "Use the receiver as Display", "把接收端用作显示器", "Receiver", "接收端",
     "Use {} as Display", "把{}用作显示器"},
    {"Disconnect", "Disconnect", "断开连接", "", "", "", ""},
    {"SetPicture", "Set Picture", "设置画面", "Picture", "画面", "Set Picture to {}", "把画面设为{}"},
    {"SetSound", "Set Sound", "设置声音", "Sound", "声音", "Set Sound to {}", "把声音设为{}"},
    {"SetDisplayMode", "Set Display Mode", "设置显示模式", "Display Mode", "显示模式",
     "Set Display Mode to {}", "把显示模式设为{}"},
    {"SetInput", "Set Keyboard & Mouse", "设置键盘和鼠标", "Keyboard & Mouse", "键盘和鼠标",
     "Set Keyboard & Mouse to {}", "把键盘和鼠标设为{}"},
    {"ReadStatus", "Read Status", "读取状态", "", "", "", ""},
}};

constexpr std::array<QELShortcutPhrase, 3> kShortcuts{{
    {"use-as-display", "UseAsDisplay", "Use the receiver as Display with Lumivane",
     "用 Lumivane 把接收端用作显示器", "Use the receiver as Display", "把接收端用作显示器"},
    {"disconnect", "Disconnect", "Disconnect the receiver with Lumivane", "用 Lumivane 断开接收端",
     "Disconnect", "断开连接"},
    {"smooth-4k60", "SetPicture", "Switch to Smooth 4K 60 with Lumivane", "用 Lumivane 切换到流畅 4K 60",
     "Smooth · 4K 60", "流畅 · 4K 60"},
}};

} // namespace

std::span<const QELIntentText> intents() {
    return kIntents;
}

std::span<const QELShortcutPhrase> shortcuts() {
    return kShortcuts;
}

} // namespace lumivane::QELIntentTexts
