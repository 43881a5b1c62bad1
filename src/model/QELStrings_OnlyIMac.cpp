#include "model/QELStrings.h"

#include "model/QELDesktopWords.h"

namespace lumivane {

std::string QELStrings::onlyIMacSummary(int ready, int total) const {
    return text("only_receiver.summary",
                {{"ready", std::to_string(ready)}, {"total", std::to_string(total)}});
}

std::string QELStrings::onlyIMacRow(QELOnlyIMacRules::Row row, QELOnlyIMacRules::State state,
                                    bool unanswered) const {
    using Row = QELOnlyIMacRules::Row;
    switch (row) {
    case Row::screenRecording:
        return text(state == QELOnlyIMacRules::State::done
                        ? QELDesktopWords::screenRowDone(places)
                        : QELDesktopWords::screenRowToDo(places, unanswered));
    case Row::openAtLogin:
        return text("only_receiver.open_at_login");
    case Row::autoConnect:
        return text("only_receiver.auto_connect");
    case Row::keyboardMouse:
        // Chosen, but refused here: what does not take the input.
        if (state == QELOnlyIMacRules::State::openSettings)
            return text("only_receiver.keyboard_mouse",
                        {{"role", text(QELDesktopWords::thisComputerPermissionMissing(
                                      places, Permissions::Kind::accessibility, unanswered))}});
        return text("only_receiver.keyboard_mouse", {{"role", inputRoleName(QELInputRole::iMacControlsMac)}});
    case Row::screenSharing:
        return onlyIMacSharing(text("only_receiver.screen_sharing"), state);
    case Row::remoteLogin:
        return onlyIMacSharing(text("only_receiver.remote_login"), state);
    }
    return {};
}

std::string QELStrings::onlyIMacSharing(const std::string& setting, QELOnlyIMacRules::State state) const {
    using State = QELOnlyIMacRules::State;
    switch (state) {
    case State::done:
        return text("only_receiver.sharing.done", {{"setting", setting}});
    case State::turnOn:
    case State::openSettings:
    case State::moveToApplications:
        return text("only_receiver.sharing.turn_on", {{"setting", setting}});
    case State::check:
        return setting;
    }
    return setting;
}

} // namespace lumivane
