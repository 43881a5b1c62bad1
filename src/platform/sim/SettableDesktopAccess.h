#pragma once
#include "platform/DesktopAccess.h"

namespace lumivane {

// Answers what a test set.
class SettableDesktopAccess final : public DesktopAccess {
public:
    DesktopAccessReport check() override {
        ++checks;
        return report;
    }
    DesktopAccessReport report;
    int checks = 0;
};

} // namespace lumivane
