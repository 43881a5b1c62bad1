#include "ui/kit/QELSettingsHelpDialog.h"

#include "model/QELTexts.h"
#include "ui/kit/QELDialogParts.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace lumivane {

namespace {

constexpr int kWidth = 440;

// Written out whole, so the check of the language files sees every key.
struct PageKeys {
    const char* title;
    const char* body;
};

PageKeys keysOf(SettingsPage page) {
    switch (page) {
    case SettingsPage::displays:
        return {"sender.settings_help.displays.title", "sender.settings_help.displays.body"};
    case SettingsPage::privacy:
        return {"sender.settings_help.privacy.title", "sender.settings_help.privacy.body"};
    case SettingsPage::sharing:
        return {"sender.settings_help.sharing.title", "sender.settings_help.sharing.body"};
    case SettingsPage::loginItems:
        return {"sender.settings_help.login_items.title", "sender.settings_help.login_items.body"};
    case SettingsPage::keyboardShortcuts:
        return {"sender.settings_help.keyboard_shortcuts.title",
                "sender.settings_help.keyboard_shortcuts.body"};
    }
    return keysOf(SettingsPage::displays);
}

} // namespace

std::string QELSettingsHelpDialog::titleKey(SettingsPage page) {
    return keysOf(page).title;
}

std::string QELSettingsHelpDialog::bodyKey(SettingsPage page) {
    return keysOf(page).body;
}

QELSettingsHelpDialog::QELSettingsHelpDialog(SettingsPage page, KGDisplaySenderLanguage language,
                                             QWidget* parent)
    : QDialog(parent) {
    setObjectName("settingsHelp");
    const QELTexts text(language);
    setWindowTitle(text(titleKey(page)));
    setFixedWidth(kWidth);

    auto* column = qelDialogColumn(*this);
    column->addWidget(
        qelDialogLabel(text(titleKey(page)), "settingsHelpTitle", QELTextStyle::headline, this));
    auto* body = qelDialogLabel(text(bodyKey(page)), "settingsHelpBody", QELTextStyle::body, this);
    // The commands in it may be copied.
    body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(body);
    qelDialogCloseButton(*this, *column, text("sender.settings_help.ok"), "settingsHelpOK");
}

QELSettingsHelpDialog* QELSettingsHelpDialog::show(SettingsPage page, KGDisplaySenderLanguage language,
                                                   QWidget* parent) {
    return qelOpenOwned(new QELSettingsHelpDialog(page, language, parent));
}

} // namespace lumivane
