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
    Subscription observeChanges(std::function<void()> changed) override {
        return observers.add(std::move(changed));
    }
    // The report changed by itself, as a late answer of the sound server does.
    void tell() { observers.notify(); }

    DesktopAccessReport report;
    int checks = 0;
    ObserverList observers;
};

} // namespace lumivane
