#pragma once
#include "ui/kit/QELPalette.h"
#include "ui/kit/QELTextStyle.h"

#include <QLabel>
#include <QString>

#include <string>

class QFrame;
class QWidget;

namespace lumivane {

inline QString qelText(const std::string& text) {
    return QString::fromStdString(text);
}

// A label for text from anywhere: always plain text, never markup or a link.
QLabel* qelLabel(const QString& text, QELTextStyle style, bool muted, bool wraps, QWidget* parent = nullptr);

// Gives a wrapping label a size policy and keeps its height following its width: a policy set
// with QWidget::setSizePolicy alone drops that, and the label then takes the height of its size
// hint, lines more than its text needs at the width it gets.
void qelSetWrappingPolicy(QLabel& label, QSizePolicy::Policy horizontal, QSizePolicy::Policy vertical);

// An empty plain-text label (values from receivers never become markup) in a font and a colour
// role, named for tests and assistive tools.
QLabel* qelPlainLabel(const QString& objectName, const QFont& font, QELPalette::Role color,
                      QWidget* parent = nullptr);
// The same in the colour it inherits (inside a button, the button's, disabled or not).
QLabel* qelPlainLabel(const QString& objectName, const QFont& font, QWidget* parent = nullptr);
// Lets a person select and copy the label's text.
void qelMakeSelectable(QLabel& label);
// A caption, semibold, in a secondary colour: the heading over a card's lines.
QLabel* qelSectionHeading(const QString& objectName, QELPalette::Role color, QWidget* parent = nullptr);
// Plain text that wraps, in the secondary colour at callout size.
QLabel* qelFootnote(const QString& objectName, QWidget* parent = nullptr);
// A value the person can read and copy but not edit here: trailing, wrapping.
QLabel* qelReadOnlyValue(const QString& objectName, QWidget* parent = nullptr);
// A thin line between items.
QFrame* qelDivider(QWidget* parent = nullptr);

} // namespace lumivane
