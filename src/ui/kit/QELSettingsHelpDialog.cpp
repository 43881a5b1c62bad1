#include "ui/kit/QELSettingsHelpDialog.h"

#include "model/QELTexts.h"
#include "ui/kit/QELDialogParts.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace lumivane {

namespace {

constexpr int kWidth = 440;

} // namespace

QELSettingsHelpDialog::QELSettingsHelpDialog(const QELDesktopWords::SettingsHelp& keys,
                                             KGDisplaySenderLanguage language, QWidget* parent)
    : QDialog(parent) {
    setObjectName("settingsHelp");
    const QELTexts text(language);
    setWindowTitle(text(keys.title));
    setFixedWidth(kWidth);

    auto* column = qelDialogColumn(*this);
    column->addWidget(qelDialogLabel(text(keys.title), "settingsHelpTitle", QELTextStyle::headline, this));
    auto* body = qelDialogLabel(text(keys.body), "settingsHelpBody", QELTextStyle::body, this);
    // The commands in it may be copied.
    body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(body);
    qelDialogCloseButton(*this, *column, text("sender.settings_help.ok"), "settingsHelpOK");
}

void QELSettingsHelpDialog::answer(SettingsPage page, KGDisplaySenderLanguage language,
                                   const QELDesktopPlaces& places,
                                   const std::function<void()>& showPermissions, QWidget* parent) {
    if (const auto note = QELDesktopWords::settingsHelp(page, places))
        qelOpenOwned(new QELSettingsHelpDialog(*note, language, parent));
    else if (page == SettingsPage::privacy && showPermissions)
        showPermissions();
}

} // namespace lumivane
