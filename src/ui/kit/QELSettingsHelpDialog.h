#pragma once
#include "model/QELDesktopWords.h"
#include "platform/SettingsPage.h"
#include "support/KGDisplaySenderLanguage.h"

#include <QDialog>

#include <functional>

namespace lumivane {

// Where this desktop has no settings program for a page: a short dialog that says what to do
// instead (for displays, the arrangement the program keeps and how to change it), in the words of
// this desktop. Its texts come from the language files.
class QELSettingsHelpDialog final : public QDialog {
    Q_OBJECT
public:
    QELSettingsHelpDialog(const QELDesktopWords::SettingsHelp& note, KGDisplaySenderLanguage language,
                          QWidget* parent = nullptr);

    // Answers a settings button whose page this desktop has no program for: the privacy page with
    // `showPermissions` (the program's Permissions window names each cause and its mend), every
    // other page that has a note with it, made to go when closed and opened with open().
    static void answer(SettingsPage page, KGDisplaySenderLanguage language, const QELDesktopPlaces& places,
                       const std::function<void()>& showPermissions, QWidget* parent = nullptr);
};

} // namespace lumivane
