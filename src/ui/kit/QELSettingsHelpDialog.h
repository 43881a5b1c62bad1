#pragma once
#include "platform/SystemSettings.h"
#include "support/KGDisplaySenderLanguage.h"

#include <QDialog>

#include <functional>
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
    // From now on, a settings page this desktop lacks answers with this dialog, over the active
    // window, in the language `language` names at that moment.
    static void answerMissingSettings(std::function<KGDisplaySenderLanguage()> language);

    static std::string titleKey(SettingsPage page);
    static std::string bodyKey(SettingsPage page);
};

} // namespace lumivane
