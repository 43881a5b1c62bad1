#pragma once
#include <functional>
#include <list>
#include <memory>
#include <vector>

namespace lumivane {

// Observers held weakly: `add` hands back the subscription, and releasing it is what ends the
// observation, so an owner that goes away never leaves a callback behind. Not thread-safe: each
// owner uses its list on one thread.
class ObserverList {
public:
    using Subscription = std::shared_ptr<void>;

    Subscription add(std::function<void()> changed) {
        auto observer = std::make_shared<std::function<void()>>(std::move(changed));
        observers_.push_back(observer);
        return observer;
    }

    // Calls every observer still subscribed and forgets the released ones; returns how many were
    // called. The callers are gathered first, so an observer may subscribe or release others.
    size_t notify() {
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
        return live.size();
    }

private:
    std::list<std::weak_ptr<std::function<void()>>> observers_;
};

} // namespace lumivane
