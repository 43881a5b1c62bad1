#pragma once
#include "shell/QELStallTracker.h"

#include <memory>

class QThread;

namespace lumivane {

class Clock;
class UserDefaults;

// Notices when the main thread stops serving work and logs it. Two probes run at once: a queued
// call (a blocked or busy main thread) and the same call answered only at the outermost event
// loop (the loop held by an open menu or dialog while queued work still runs). All timing runs on
// a thread of its own; the main thread only ever receives small queued calls. The sender model
// switches it on while a connection is being made or used.
class QELMainThreadWatch {
public:
    static constexpr const char* kDefaultsKey = "qel.mainThreadWatch";

    static QELMainThreadWatch& shared();

    explicit QELMainThreadWatch(Clock& clock, QELStallTimings timings = {});
    ~QELMainThreadWatch();
    QELMainThreadWatch(const QELMainThreadWatch&) = delete;
    QELMainThreadWatch& operator=(const QELMainThreadWatch&) = delete;

    // Main thread. Runs unless the defaults hold a Bool false under "qel.mainThreadWatch" (then it
    // says so once per process and leaves a running watch alone). A second start changes nothing.
    void start(const UserDefaults& defaults);
    // Main thread. Stops the ticks and forgets both probes.
    void stop();

    class Worker;

private:
    std::unique_ptr<QThread> thread_;
    Worker* worker_;
    bool saidOff_ = false;
};

} // namespace lumivane
