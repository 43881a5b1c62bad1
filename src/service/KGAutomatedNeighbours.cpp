#include "service/KGAutomatedNeighbours.h"

#include "service/KGSenderAutomation.h"
#include "service/KGSystemSleepGate.h"

namespace lumivane {

KGAutomatedNeighbours::~KGAutomatedNeighbours() {
    for (int token : observers_)
        KGSenderAutomation::removeObserver(token);
}

void KGAutomatedNeighbours::subscribeToAutomationChanges(std::function<void()> onChange) {
    observers_.push_back(KGSenderAutomation::observeAutomaticConnectionChanges(std::move(onChange)));
}

bool KGAutomatedNeighbours::continuousConnectLoopRunning() const {
    return KGSenderAutomation::continuousConnectTask() != nullptr;
}

void KGAutomatedNeighbours::suspendAutomaticReconnect(const std::string& reason) {
    KGSenderAutomation::suspendAutomaticReconnect(reason);
}

void KGAutomatedNeighbours::installSleepGate() {
    KGSystemSleepGate::install();
}

bool KGAutomatedNeighbours::isSystemSleeping() const {
    return KGSystemSleepGate::isSleeping();
}

} // namespace lumivane
