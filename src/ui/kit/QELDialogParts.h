#pragma once
#include "ui/kit/QELTextStyle.h"

#include <QString>

class QDialog;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace lumivane {

// The pieces the program's small dialogs share.

// A wrapping label of plain text in a text style.
QLabel* qelDialogLabel(const QString& text, const QString& objectName, QELTextStyle style, QWidget* parent);
// The dialog's column, with the dialogs' margins and spacing.
QVBoxLayout* qelDialogColumn(QDialog& dialog);
// The closing button at the trailing end of the column: the default button, accepting the dialog.
void qelDialogCloseButton(QDialog& dialog, QVBoxLayout& column, const QString& title,
                          const QString& objectName);
// Opens the dialog with open() (never exec()) and lets it go once closed.
template <class Dialog> Dialog* qelOpenOwned(Dialog* dialog) {
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

} // namespace lumivane
