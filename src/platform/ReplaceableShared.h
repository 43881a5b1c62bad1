#pragma once
#include <functional>
#include <memory>
#include <mutex>

namespace lumivane {

// The process-wide instance of a platform service: made on first use by `makeDefault` (the backend
// installed in PlatformBackends), replaceable by the program at start-up or by a test (a fake). Replacing it
// with nothing brings the default back on the next use, so a test's temporary HOME takes effect.
template <class T> class ReplaceableShared {
public:
    explicit ReplaceableShared(std::function<std::shared_ptr<T>()> makeDefault)
        : makeDefault_(std::move(makeDefault)) {}

    std::shared_ptr<T> get() {
        std::lock_guard lock(mutex_);
        if (!instance_) instance_ = makeDefault_();
        return instance_;
    }

    // Returns the instance it replaces (absent when none was made yet).
    std::shared_ptr<T> replace(std::shared_ptr<T> next) {
        std::lock_guard lock(mutex_);
        auto previous = std::move(instance_);
        instance_ = std::move(next);
        return previous;
    }

private:
    std::function<std::shared_ptr<T>()> makeDefault_;
    std::mutex mutex_;
    std::shared_ptr<T> instance_;
};

} // namespace lumivane
