#pragma once
#include "model/QELStoredChoices.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace lumivane {

// The checklist for running with the receiver as this computer's only display: six
// preconditions, each with a state that says whether it holds and how a click fixes it.
namespace QELOnlyIMacRules {

enum class Row { screenRecording, openAtLogin, autoConnect, keyboardMouse, screenSharing, remoteLogin };
enum class State { done, turnOn, openSettings, moveToApplications, check };

inline constexpr std::array<Row, 6> kRows{Row::screenRecording, Row::openAtLogin,   Row::autoConnect,
                                          Row::keyboardMouse,   Row::screenSharing, Row::remoteLogin};

// The facts the rows are computed from. An absent sharing service is one whose state could not
// be read.
struct Inputs {
    bool screenRecording = false;
    bool launchAtLogin = false;
    bool launchAtLoginNeedsApproval = false;
    bool canRegisterLogin = false;
    bool autoConnect = false;
    QELInputRole inputRole = QELInputRole::off;
    std::optional<bool> screenSharing;
    std::optional<bool> remoteLogin;
    // Whether this computer takes the receiver's keyboard and mouse (accessibility here).
    bool takesReceiverInput = true;
    bool operator==(const Inputs&) const = default;
};

// The row's name as stored and as objectName suffix ("keyboardMouse"), and back; exact case.
std::string_view name(Row row);
std::optional<Row> rowNamed(std::string_view name);

State state(Row row, const Inputs& inputs);
// Rows whose fix is a plain switch show their state only, without a fix button.
bool showsStateOnly(Row row);
// The rows in state done.
int readyCount(const Inputs& inputs);

} // namespace QELOnlyIMacRules
} // namespace lumivane
