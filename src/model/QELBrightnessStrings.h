#pragma once
#include <string>

namespace lumivane {

// The texts of the brightness-keys setting, in English or Simplified Chinese.
struct QELBrightnessStrings {
    bool zh = false;

    std::string switchTitle() const;
    std::string switchExplanation() const;
    std::string why() const;
    std::string needsPermission() const;
    std::string openSettingsButton() const;
    // Why the keys cannot adjust the receiver: no program may take keys on this desktop, or
    // another program holds them.
    std::string unavailable() const;
    std::string takenElsewhere() const;
};

} // namespace lumivane
