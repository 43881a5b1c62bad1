#pragma once
#include <optional>
#include <string>
#include <vector>

namespace lumivane {

class QELPhase;
class QELSecurityState;
class QELSenderModel;

// The small summary of the model that decides the items of the status menu: an open menu is
// rebuilt only when it changes, so a new connecting stage or a countdown only retitles the status
// line and leaves a slider being dragged in place.
struct QELStatusMenuShape {
    bool showing = false;
    bool unencrypted = false;
    bool canDisconnect = false;
    // What it ends shows on the receiver (the phase is connected, or the session still shows while
    // GNOME's compositor is silent): Disconnect rather than Cancel, with its key.
    bool disconnectEndsPicture = false;
    bool volume = false;
    bool screenSharing = false;
    bool offersWindow = false;
    std::optional<std::string> connectable;
    std::vector<std::string> choices;
    std::optional<std::string> update;

    bool operator==(const QELStatusMenuShape&) const = default;

    static QELStatusMenuShape of(const QELSenderModel& model, const std::optional<std::string>& update);
};

// Whether the phase's page is one the main window has to show (a choice, a question, a problem).
bool qelPhaseOffersWindow(const QELPhase& phase);
// The security of what the menu shows: the phase's own while pairing, else the session's, else
// the preview's.
QELSecurityState qelEffectiveSecurity(const QELSenderModel& model);
// "code" for the code states of pairing, "question" for its other states, absent outside it.
std::optional<std::string> qelSecurityViewKey(const QELPhase& phase);

} // namespace lumivane
