#include "platform/PowerEvents.h"

#include "platform/PlatformBackends.h"
#include "platform/ReplaceableShared.h"

#include <vector>

namespace lumivane {

int PowerEvents::addObserver(Observer observer) {
    std::lock_guard guard(lock_);
    const int token = nextToken_++;
    observers_.emplace(token, std::make_shared<Observer>(std::move(observer)));
    return token;
}

void PowerEvents::removeObserver(int token) {
    std::lock_guard guard(lock_);
    observers_.erase(token);
}

void PowerEvents::post(Event event) {
    std::vector<std::shared_ptr<Observer>> observers;
    {
        std::lock_guard guard(lock_);
        for (auto& [token, observer] : observers_)
            observers.push_back(observer);
    }
    // Called without the lock: an observer may add or remove observers.
    for (auto& observer : observers)
        (*observer)(event);
}

namespace {
ReplaceableShared<PowerEvents>& sharedPowerEvents() {
    static ReplaceableShared<PowerEvents> instance(
        [] { return makeInstalledBackend(&PlatformBackends::powerEvents, "PowerEvents"); });
    return instance;
}
} // namespace

std::shared_ptr<PowerEvents> PowerEvents::shared() {
    return sharedPowerEvents().get();
}

std::shared_ptr<PowerEvents> PowerEvents::setShared(std::shared_ptr<PowerEvents> events) {
    return sharedPowerEvents().replace(std::move(events));
}

} // namespace lumivane
