#pragma once
#include <span>
#include <string_view>

namespace lumivane {

// What people read of the intents: titles, parameter titles and summaries ("{}" marks where the
// value goes), in English and Chinese; and the three shortcut phrases the desktop file carries as
// its actions. The desktop file's texts are checked against these.
struct QELIntentText {
    std::string_view method; // the D-Bus method
    std::string_view title;
    std::string_view chineseTitle;
    std::string_view parameterTitle; // empty: no parameter
    std::string_view chineseParameterTitle;
    std::string_view summary; // empty: the title
    std::string_view chineseSummary;
};

struct QELShortcutPhrase {
    std::string_view action; // the desktop action's id
    std::string_view method;
    std::string_view phrase;
    std::string_view chinesePhrase;
    std::string_view shortTitle;
    std::string_view chineseShortTitle;
};

namespace QELIntentTexts {
// In the order of the intents.
std::span<const QELIntentText> intents();
// In the order offered.
std::span<const QELShortcutPhrase> shortcuts();
} // namespace QELIntentTexts

} // namespace lumivane
