#pragma once
#include "support/KGDisplaySenderLanguage.h"
#include "support/KGStreamSettings.h"

#include <string>

namespace lumivane {

// What a session is doing. The first eight cases carry texts for their message; every case has
// its text under "sender.status." + the case name in lower snake case.
class KGDisplaySenderStatusState {
public:
    enum class Case {
        connecting,
        connectionFailed,
        connectionClosed,
        startingCapture,
        captureActive,
        captureError,
        captureDesktopError,
        noShareableDisplay,
        ready,
        waitingDisplayProfile,
        stopped,
        receiverClosedDuringCapture,
        receiverClosedConnection,
        receiverTerminatedSession,
        receiverUsesOwnDesktop,
        creatingVirtualDisplay,
        virtualDisplayCreationFailed,
        captureStartedWaitingFirstFrame,
        hevcNoFrames,
        noFirstFrame,
        testingCable,
    };
    static constexpr int kCaseCount = 21;

    static KGDisplaySenderStatusState connecting(std::string ip);
    static KGDisplaySenderStatusState connectionFailed(std::string error);
    static KGDisplaySenderStatusState connectionClosed(std::string error);
    static KGDisplaySenderStatusState startingCapture(std::string resolution, KGDisplayCaptureSource source);
    static KGDisplaySenderStatusState captureActive(std::string resolution, std::string codec,
                                                    KGDisplayCaptureSource source);
    static KGDisplaySenderStatusState captureError(std::string error);
    static KGDisplaySenderStatusState captureDesktopError(std::string error);
    static KGDisplaySenderStatusState noShareableDisplay(std::string details);
    // A case without payload.
    explicit KGDisplaySenderStatusState(Case c = Case::ready);

    Case kind() const { return case_; }
    // The payload texts (empty where the case has none).
    const std::string& first() const { return first_; }
    const std::string& second() const { return second_; }
    KGDisplayCaptureSource source() const { return source_; }

    std::string key() const;
    std::string text(KGDisplaySenderLanguage language) const;

    bool operator==(const KGDisplaySenderStatusState&) const = default;

private:
    KGDisplaySenderStatusState(Case c, std::string first, std::string second, KGDisplayCaptureSource source);

    Case case_;
    std::string first_;
    std::string second_;
    KGDisplayCaptureSource source_ = KGDisplayCaptureSource::desktopMirror;
};

// "sender.status." + the lower snake case of the case name.
std::string statusKey(KGDisplaySenderStatusState::Case c);

} // namespace lumivane
