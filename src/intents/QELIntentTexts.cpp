#include "intents/QELIntentTexts.h"

#include "model/QELTexts.h"

#include <array>
#include <vector>

namespace lumivane::QELIntentTexts {

namespace {

const QELTexts kEnglish(KGDisplaySenderLanguage::english);
const QELTexts kChinese(KGDisplaySenderLanguage::chinese);

// An intent's method and the keys of its texts; the summary's "%{value}" is where a command puts
// the choice's title. No parameter: empty parameter and summary keys.
struct IntentKeys {
    std::string_view method;
    std::string_view title;
    std::string_view parameter;
    std::string_view summary;
};

constexpr std::array<IntentKeys, 7> kIntents{{
    {"UseAsDisplay", "intents.use_as_display.title", "intents.use_as_display.parameter",
     "intents.use_as_display.summary"},
    {"Disconnect", "intents.disconnect.title", "", ""},
    {"SetPicture", "intents.set_picture.title", "intents.set_picture.parameter",
     "intents.set_picture.summary"},
    {"SetSound", "intents.set_sound.title", "intents.set_sound.parameter", "intents.set_sound.summary"},
    {"SetDisplayMode", "intents.set_display_mode.title", "intents.set_display_mode.parameter",
     "intents.set_display_mode.summary"},
    {"SetInput", "intents.set_input.title", "intents.set_input.parameter", "intents.set_input.summary"},
    {"ReadStatus", "intents.read_status.title", "", ""},
}};

struct ShortcutKeys {
    std::string_view action;
    std::string_view method;
    std::string_view phrase;
    std::string_view shortTitle;
};

constexpr std::array<ShortcutKeys, 3> kShortcuts{{
    {"use-as-display", "UseAsDisplay", "intents.shortcut.use_as_display.phrase",
     "intents.shortcut.use_as_display.short_title"},
    {"disconnect", "Disconnect", "intents.shortcut.disconnect.phrase",
     "intents.shortcut.disconnect.short_title"},
    {"smooth-4k60", "SetPicture", "intents.shortcut.smooth_4k60.phrase",
     "intents.shortcut.smooth_4k60.short_title"},
}};

QELIntentText intentText(const IntentKeys& keys) {
    QELIntentText text{
        keys.method, keys.title, keys.summary, kEnglish.utf8(keys.title), kChinese.utf8(keys.title), {}, {}};
    if (!keys.parameter.empty()) {
        text.parameterTitle = kEnglish.utf8(keys.parameter);
        text.chineseParameterTitle = kChinese.utf8(keys.parameter);
    }
    return text;
}

QELShortcutPhrase shortcutPhrase(const ShortcutKeys& keys) {
    return {keys.action,
            keys.method,
            kEnglish.utf8(keys.phrase),
            kChinese.utf8(keys.phrase),
            kEnglish.utf8(keys.shortTitle),
            kChinese.utf8(keys.shortTitle)};
}

} // namespace

std::span<const QELIntentText> intents() {
    static const std::vector<QELIntentText> all = [] {
        std::vector<QELIntentText> out;
        for (const auto& keys : kIntents)
            out.push_back(intentText(keys));
        return out;
    }();
    return all;
}

std::span<const QELShortcutPhrase> shortcuts() {
    static const std::vector<QELShortcutPhrase> all = [] {
        std::vector<QELShortcutPhrase> out;
        for (const auto& keys : kShortcuts)
            out.push_back(shortcutPhrase(keys));
        return out;
    }();
    return all;
}

} // namespace lumivane::QELIntentTexts
