#pragma once
#include <span>
#include <string>
#include <string_view>

namespace lumivane {

// What people read of the intents, from the language files: titles, parameter titles and summaries
// ("{}" marks where the value goes), in English and Chinese; and the three shortcut phrases the
// desktop file carries as its actions. The desktop file's texts are checked against these. The
// keys let a window read the same texts in its own language.
struct QELIntentText {
    std::string_view method; // the D-Bus method
    std::string_view titleKey;
    std::string_view summaryKey; // its "%{value}" is the choice's title; empty: no parameter
    std::string title;
    std::string chineseTitle;
    std::string parameterTitle; // empty: no parameter
    std::string chineseParameterTitle;
    std::string summary; // empty: the title
    std::string chineseSummary;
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
