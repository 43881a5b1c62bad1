#pragma once
#include "platform/SettingsPage.h"
#include "support/KGDisplaySenderLanguage.h"

#include <QDialog>

#include <string>

namespace lumivane {

// Where this desktop has no settings program for a page: a short dialog that says what to do
// instead (for displays, the arrangement the program keeps and how to change it). Its texts come
// from the language files.
class QELSettingsHelpDialog final : public QDialog {
    Q_OBJECT
public:
    QELSettingsHelpDialog(SettingsPage page, KGDisplaySenderLanguage language, QWidget* parent = nullptr);

    // Makes one that goes when closed and opens it with open().
    static QELSettingsHelpDialog* show(SettingsPage page, KGDisplaySenderLanguage language,
                                       QWidget* parent = nullptr);

    static std::string titleKey(SettingsPage page);
    static std::string bodyKey(SettingsPage page);
};

} // namespace lumivane
