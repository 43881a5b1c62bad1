#include "platform/sim/ScriptedNetworkInterfaces.h"

namespace lumivane {

NetworkInterfaces::Subscription ScriptedNetworkInterfaces::observeChanges(std::function<void()> changed) {
    auto observer = std::make_shared<std::function<void()>>(std::move(changed));
    observers_.push_back(observer);
    return observer;
}

void ScriptedNetworkInterfaces::notifyChanged() {
    std::vector<std::shared_ptr<std::function<void()>>> live;
    for (auto it = observers_.begin(); it != observers_.end();) {
        if (auto observer = it->lock()) {
            live.push_back(std::move(observer));
            ++it;
        } else {
            it = observers_.erase(it);
        }
    }
    for (const auto& observer : live)
        (*observer)();
}

} // namespace lumivane
