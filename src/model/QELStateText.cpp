#include "model/QELStateText.h"

#include "support/KGStreamSettings.h"

#include <array>

namespace lumivane {

namespace {

using Status = KGDisplaySenderStatusState;

constexpr std::array<const char*, Status::kCaseCount> kStatusNames{
    "connecting",
    "connectionFailed",
    "connectionClosed",
    "startingCapture",
    "captureActive",
    "captureError",
    "captureDesktopError",
    "noShareableDisplay",
    "ready",
    "waitingDisplayProfile",
    "stopped",
    "receiverClosedDuringCapture",
    "receiverClosedConnection",
    "receiverTerminatedSession",
    "receiverUsesOwnDesktop",
    "creatingVirtualDisplay",
    "virtualDisplayCreationFailed",
    "captureStartedWaitingFirstFrame",
    "hevcNoFrames",
    "noFirstFrame",
    "testingCable",
};

constexpr std::array<const char*, 11> kSecurityNames{
    "none",   "negotiating", "needsCode",      "checkingCode", "wrongCode",   "codeExpired",
    "locked", "refused",     "legacyReceiver", "encrypted",    "unencrypted",
};

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

} // namespace

std::string textualForm(const KGDisplaySenderStatusState& status) {
    const std::string name = kStatusNames[static_cast<size_t>(status.kind())];
    switch (status.kind()) {
    case Status::Case::connecting:
    case Status::Case::connectionFailed:
    case Status::Case::connectionClosed:
    case Status::Case::captureError:
    case Status::Case::captureDesktopError:
    case Status::Case::noShareableDisplay:
        return name + "(" + quoted(status.first()) + ")";
    case Status::Case::startingCapture:
        return name + "(" + quoted(status.first()) + ", " + std::string(rawValue(status.source())) + ")";
    case Status::Case::captureActive:
        return name + "(" + quoted(status.first()) + ", " + quoted(status.second()) + ", " +
               std::string(rawValue(status.source())) + ")";
    default:
        return name;
    }
}

std::string textualForm(const QELSecurityState& security) {
    using Kind = QELSecurityState::Kind;
    const std::string name = kSecurityNames[static_cast<size_t>(security.kind())];
    switch (security.kind()) {
    case Kind::needsCode:
        return name + "(secondsLeft: " + std::to_string(security.secondsLeft()) +
               ", identityChanged: " + textualForm(security.identityChanged()) + ")";
    case Kind::locked:
        return name + "(seconds: " + std::to_string(security.lockSeconds()) + ")";
    case Kind::refused:
        return name + "(" + std::string(refusalName(security.refusal())) + ")";
    case Kind::legacyReceiver:
        return name + "(previouslyPaired: " + textualForm(security.previouslyPaired()) + ")";
    case Kind::encrypted:
        return name + "(receiverName: " + quoted(security.receiverName()) + ")";
    default:
        return name;
    }
}

std::string textualForm(bool value) {
    return value ? "true" : "false";
}

} // namespace lumivane
