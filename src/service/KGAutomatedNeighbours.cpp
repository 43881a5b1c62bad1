#include "service/KGAutomatedNeighbours.h"

#include "service/KGSenderAutomation.h"
#include "service/KGSystemSleepGate.h"

namespace lumivane {

KGAutomatedNeighbours::~KGAutomatedNeighbours() {
    attachAutomation(nullptr);
}

void KGAutomatedNeighbours::attachAutomation(KGSenderAutomation* automation) {
    if (automation_)
        for (int token : observers_)
            automation_->removeObserver(token);
    observers_.clear();
    automation_ = automation;
    if (!automation_) return;
    for (auto& onChange : pending_)
        observers_.push_back(automation_->observeAutomaticConnectionChanges(onChange));
}

void KGAutomatedNeighbours::subscribeToAutomationChanges(std::function<void()> onChange) {
    pending_.push_back(onChange);
    if (automation_)
        observers_.push_back(automation_->observeAutomaticConnectionChanges(std::move(onChange)));
}

bool KGAutomatedNeighbours::continuousConnectLoopRunning() const {
    return automation_ && automation_->continuousConnectTask() != nullptr;
}

void KGAutomatedNeighbours::suspendAutomaticReconnect(const std::string& reason) {
    if (automation_) automation_->suspendAutomaticReconnect(reason);
}

void KGAutomatedNeighbours::installSleepGate() {
    if (automation_) automation_->sleepGate().install(automation_->environment().powerEvents);
}

bool KGAutomatedNeighbours::isSystemSleeping() const {
    return automation_ && automation_->sleepGate().isSleeping();
}

} // namespace lumivane
