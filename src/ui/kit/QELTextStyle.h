#pragma once
#include <QFlags>
#include <QFont>

class QWidget;

namespace lumivane {

// The one type scale, by role, in pixels so sizes do not follow the screen's DPI setting
// differently per desktop: caption2 10, caption 11, callout 12, body 13, headline 13 semibold,
// figure 14 semibold (a measured value on its own), title3 18 and title2 22 semibold, largeTitle 31
// bold, and the pairing code's field.
enum class QELTextStyle {
    caption2,
    caption,
    callout,
    body,
    headline,
    figure,
    title3,
    title2,
    largeTitle,
    codeField
};

// What a role may change: its weight, or digits and addresses in one width.
enum class QELTextTrait { medium = 0x1, semibold = 0x2, bold = 0x4, monospaced = 0x8 };
Q_DECLARE_FLAGS(QELTextTraits, QELTextTrait)
Q_DECLARE_OPERATORS_FOR_FLAGS(QELTextTraits)

QFont qelFont(QELTextStyle style, QELTextTraits traits = {});
void applyTextStyle(QWidget& widget, QELTextStyle style, QELTextTraits traits = {});

} // namespace lumivane
