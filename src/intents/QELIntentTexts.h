#pragma once
#include <span>
#include <string>
#include <string_view>

namespace lumivane {

// What people read of the intents, from the language files: titles and parameter titles in English
// and Chinese, and the keys of the titles and summaries, so a window reads them in its own
// language; and the three shortcut phrases the desktop file carries as its actions. The desktop
// file's texts are checked against these.
struct QELIntentText {
    std::string_view method; // the D-Bus method
    std::string_view titleKey;
    std::string_view summaryKey; // its "%{value}" is the choice's title; empty: no parameter
    std::string title;
    std::string chineseTitle;
    std::string parameterTitle; // empty: no parameter
    std::string chineseParameterTitle;
};

struct QELShortcutPhrase {
    std::string_view action; // the desktop action's id
    std::string_view method;
    std::string phrase;
    std::string chinesePhrase;
    std::string shortTitle;
    std::string chineseShortTitle;
};

namespace QELIntentTexts {
// In the order of the intents.
std::span<const QELIntentText> intents();
// In the order offered.
std::span<const QELShortcutPhrase> shortcuts();
} // namespace QELIntentTexts

} // namespace lumivane
