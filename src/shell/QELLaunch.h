#pragma once
#include <functional>

namespace lumivane {

// The launch work: run once per process, at the first of the event loop starting or the main
// window first showing. Main thread only.
class QELLaunch {
public:
    static QELLaunch& shared();

    void setWork(std::function<void()> work) { work_ = std::move(work); }
    bool hasWork() const { return static_cast<bool>(work_); }
    bool ran() const { return ran_; }
    // Runs the work when it is set and has not run yet. `ran` is set before the work starts, so a
    // trigger from inside the work finds it spent.
    void runIfDue();

private:
    std::function<void()> work_;
    bool ran_ = false;
};

} // namespace lumivane
