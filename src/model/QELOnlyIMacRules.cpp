#include "model/QELOnlyIMacRules.h"

namespace lumivane::QELOnlyIMacRules {

namespace {

constexpr std::array<std::string_view, 6> kRowNames{"screenRecording", "openAtLogin",   "autoConnect",
                                                    "keyboardMouse",   "screenSharing", "remoteLogin"};

State sharingState(const std::optional<bool>& on) {
    if (!on) return State::check;
    return *on ? State::done : State::openSettings;
}

} // namespace

std::string_view name(Row row) {
    return kRowNames[static_cast<size_t>(row)];
}

std::optional<Row> rowNamed(std::string_view name) {
    for (const Row row : kRows)
        if (kRowNames[static_cast<size_t>(row)] == name) return row;
    return std::nullopt;
}

State state(Row row, const Inputs& inputs) {
    switch (row) {
    case Row::screenRecording:
        return inputs.screenRecording ? State::done : State::openSettings;
    case Row::openAtLogin:
        if (inputs.launchAtLogin) return State::done;
        if (inputs.launchAtLoginNeedsApproval) return State::openSettings;
        return inputs.canRegisterLogin ? State::turnOn : State::moveToApplications;
    case Row::autoConnect:
        return inputs.autoConnect ? State::done : State::turnOn;
    case Row::keyboardMouse:
        if (inputs.inputRole != QELInputRole::iMacControlsMac) return State::turnOn;
        // The role alone does not do it where this computer refuses the receiver's input.
        return inputs.takesReceiverInput ? State::done : State::openSettings;
    case Row::screenSharing:
        return sharingState(inputs.screenSharing);
    case Row::remoteLogin:
        return sharingState(inputs.remoteLogin);
    }
    return State::check;
}

bool showsStateOnly(Row row) {
    return row == Row::openAtLogin || row == Row::autoConnect;
}

int readyCount(const Inputs& inputs) {
    int ready = 0;
    for (const Row row : kRows)
        if (state(row, inputs) == State::done) ++ready;
    return ready;
}

} // namespace lumivane::QELOnlyIMacRules
