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
};

} // namespace lumivane
