#pragma once
#include "model/QELDesktopPlaces.h"
#include "support/KGDisplaySenderLanguage.h"

#include <QDialog>

#include <functional>
#include <string>

namespace lumivane {

// The program's shortcuts on this computer are its intents on the session bus: one ready-to-paste
// command per intent and choice, each with a Copy button, for the desktop's keyboard settings (when
// they were opened beside it) or a window manager's key bindings.
class QELShortcutCommandsDialog final : public QDialog {
    Q_OBJECT
public:
    // `copy` puts a command on the clipboard; `places` names where keys are bound on this desktop
    // when no keyboard settings were opened.
    using Copy = std::function<void(const std::string&)>;

    QELShortcutCommandsDialog(KGDisplaySenderLanguage language, bool keyboardSettingsOpened,
                              const QELDesktopPlaces& places, Copy copy, QWidget* parent = nullptr);

    // Makes one that goes when closed and opens it with open().
    static QELShortcutCommandsDialog* show(KGDisplaySenderLanguage language, bool keyboardSettingsOpened,
                                           const QELDesktopPlaces& places, Copy copy,
                                           QWidget* parent = nullptr);
};

} // namespace lumivane
