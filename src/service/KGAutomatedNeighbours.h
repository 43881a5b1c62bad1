#pragma once
#include "service/KGSystemNeighbours.h"

#include <vector>

namespace lumivane {

// The program's neighbours with the service's automation plugged in: its change notification, its
// loop, suspending reconnection and the sleep gate. Main thread only.
class KGAutomatedNeighbours : public KGSystemNeighbours {
public:
    using KGSystemNeighbours::KGSystemNeighbours;
    ~KGAutomatedNeighbours() override;

    void attachAutomation(KGSenderAutomation* automation) override;
    void subscribeToAutomationChanges(std::function<void()> onChange) override;
    bool continuousConnectLoopRunning() const override;
    void suspendAutomaticReconnect(const std::string& reason) override;
    void installSleepGate() override;
    bool isSystemSleeping() const override;

private:
    KGSenderAutomation* automation_ = nullptr;
    std::vector<int> observers_;
    // Subscriptions asked for before an automation was attached, made once it is.
    std::vector<std::function<void()>> pending_;
};

} // namespace lumivane
