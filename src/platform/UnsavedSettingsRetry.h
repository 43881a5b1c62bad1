#pragma once
#include "platform/MainThread.h"

#include <memory>

namespace lumivane {

class UserDefaults;

// Keeps trying to save the settings a store could not write (a full disk, a folder that cannot
// be written): by itself, after 1 s, then after pauses that double up to 30 s, so no later change
// is needed to bring the save; and once more on the way out, when what is still unsaved is kept
// for the next start. Changes made on other threads reach it through the main thread. Main
// thread only.
class UnsavedSettingsRetry {
public:
    static constexpr double kFirstPauseSeconds = 1.0;
    static constexpr double kLongestPauseSeconds = 30.0;

    UnsavedSettingsRetry(std::shared_ptr<UserDefaults> defaults, Clock& clock);
    ~UnsavedSettingsRetry();
    UnsavedSettingsRetry(const UnsavedSettingsRetry&) = delete;
    UnsavedSettingsRetry& operator=(const UnsavedSettingsRetry&) = delete;

    // Starts the tries when the store holds unsaved changes (a start that took up an earlier
    // run's), and ends them once it holds none.
    void check();
    // The last try; what is still unsaved is kept for the next start.
    void beforeLeaving();
    bool trying() const { return timer_.isActive(); }

private:
    std::shared_ptr<UserDefaults> defaults_;
    MainTimer timer_;
    Nanos pause_{};
    int observer_ = 0;
    std::shared_ptr<UnsavedSettingsRetry*> alive_ = std::make_shared<UnsavedSettingsRetry*>(this);
};

} // namespace lumivane
