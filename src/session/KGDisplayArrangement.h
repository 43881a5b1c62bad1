#pragma once
#include "platform/Clock.h"
#include "platform/DisplaySystem.h"
#include "session/KGExtendedArrangementMemory.h"
#include "support/KGStreamSettings.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace lumivane {

// What the display pieces need of the session: its few values and its display-state line.
class KGDisplaySessionHost {
public:
    virtual ~KGDisplaySessionHost() = default;
    virtual KGDisplayCaptureSource captureSource() const = 0;
    virtual DisplayID virtualDisplayID() const = 0;
    virtual bool hasActiveProfile() const = 0;
    // The saved place of the extended display for the active profile (none without one).
    virtual std::optional<SavedExtendedDisplayArrangement> savedExtendedArrangement() = 0;
    virtual std::string describeDisplayState(DisplayID display) = 0;
    virtual void setDisplayStateText(const std::string& text) = 0;
    virtual bool verboseDisplayLogging() const = 0;
    virtual void reconsiderExtendedCapturePath() = 0;
};

// The session as a recovery task sees it: absent once the session is gone.
using KGDisplaySessionHostRef = std::function<KGDisplaySessionHost*()>;

// Places the virtual display beside the main display, or mirrors the main display onto it, with
// 2 s of retries 100 ms apart, each wait a sleep on the clock (the main loop runs meanwhile, and
// the caller's session may be gone when the task ends). Main thread only; the arranger must
// outlive its tasks.
class KGDisplayArranger {
public:
    explicit KGDisplayArranger(std::shared_ptr<DisplaySystem> displays, Clock& clock = Clock::system());

    // Out of every mirror set, main display at (0, 0), the virtual display at its saved place or
    // to the right of the main display. At the deadline it counts as placed when the display has
    // at least left every mirror set.
    QCoro::Task<bool> configureExtendedDesktop(DisplayID virtualDisplay,
                                               std::optional<SavedExtendedDisplayArrangement> saved);
    QCoro::Task<bool> configureDesktopMirror(DisplayID virtualDisplay);

    // Up to 12 attempts 500 ms apart, ending early once placed or once the session has moved on.
    // The task keeps its own copy of the arranger, so it may outlive the session that started it.
    // A stop ends it at its next wait rather than after the wait: the session's stop asks for one
    // (a restart of the capture does not), so a program that ends meanwhile leaves no task asleep
    // behind it.
    static QCoro::Task<> runExtendedDesktopRecovery(KGDisplayArranger arranger, KGDisplaySessionHostRef host,
                                                    DisplayID display, std::stop_token stop = {});
    static QCoro::Task<> runDesktopMirrorRecovery(KGDisplayArranger arranger, KGDisplaySessionHostRef host,
                                                  DisplayID display, std::stop_token stop = {});

    static constexpr int kRecoveryAttempts = 12;

private:
    std::shared_ptr<DisplaySystem> displays_;
    Clock& clock_;
};

} // namespace lumivane
