#include "model/QELStoredChoices.h"

#include "platform/UserDefaults.h"

namespace lumivane {

KGInputControlRole engineRole(QELInputRole role) {
    switch (role) {
    case QELInputRole::macControlsIMac:
        return KGInputControlRole::senderMaster;
    case QELInputRole::iMacControlsMac:
        return KGInputControlRole::receiverMaster;
    case QELInputRole::off:
        break;
    }
    return KGInputControlRole::off;
}

QELStoredChoices QELStoredChoices::read(const UserDefaults& defaults) {
    QELStoredChoices choices;
    choices.autoConnect = defaults.boolValue(kAutoConnectKey).value_or(true);
    choices.displayMode =
        defaults.string(kDisplayModeKey) == "mirror" ? QELDisplayMode::mirror : QELDisplayMode::extended;
    choices.soundOnlyOnIMac = defaults.boolValue(kSoundOnlyOnIMacKey).value_or(true);
    choices.setupFinished = defaults.boolValue(kSetupFinishedKey).value_or(defaults.contains(kPicturesKey));
    auto role = defaults.string(kInputRoleKey);
    choices.inputRole =
        role ? fromRawValue<QELInputRole>(*role).value_or(QELInputRole::off) : QELInputRole::off;
    return choices;
}

} // namespace lumivane
