#pragma once
#include <QString>

class QPushButton;
class QWidget;
class QAbstractButton;

namespace lumivane {

// The kinds of button the windows use.
enum class QELButtonKind {
    prominent, // filled in the accent colour: the default action
    plain,
    link,
};

// A button whose title is shown as it stands: "&" is doubled, so no mnemonic comes from a text.
QPushButton* qelButton(const QString& title, const QString& objectName, QELButtonKind kind, bool large,
                       QWidget* parent = nullptr);
QString qelButtonTitle(const QString& text);
// The style sheet of a button of that kind, in the colours of the look now.
QString qelButtonSheet(QELButtonKind kind, bool large);
// Gives a button the look of a kind (font, colours, padding) without changing what it does: a
// button that turns prominent while it waits on the person, and back.
void qelSetButtonLook(QPushButton& button, QELButtonKind kind, bool large);
// Return (and Enter) or Escape in the window of `scope` clicks `button` while it is visible and enabled.
void bindDefaultKey(QWidget& scope, QAbstractButton& button);
void bindCancelKey(QWidget& scope, QAbstractButton& button);

} // namespace lumivane
