#pragma once
#include "model/QELDesktopPlaces.h"

#include <string>

namespace lumivane {

// The texts of the brightness-keys setting, in English or Simplified Chinese.
struct QELBrightnessStrings {
    bool zh = false;
    // What gives this computer's input here: the X server or GNOME's compositor.
    QELDesktopPlaces places;

    std::string switchTitle() const;
    std::string switchExplanation() const;
    std::string why() const;
    // `unanswered`: what gives the input is there but does not answer.
    std::string needsPermission(bool unanswered = false) const;
    // Opens the Permissions window, which names the cause and how to mend it.
    std::string openPermissionsButton() const;
    // Why the keys cannot adjust the receiver: no program may take keys on this desktop, or
    // another program holds them.
    std::string unavailable() const;
    std::string takenElsewhere() const;
};

} // namespace lumivane
