#pragma once
#include <functional>

namespace lumivane {

// Work that must run before the process ends, also when it ends by SIGTERM: putting the person's
// X screen back. A SIGTERM is taken by a handler that wakes a watcher thread; the watcher runs
// every registered restore, then gives the signal back to its former handling and raises it
// again. A normal exit runs them from atexit. SIGTERM is left alone when it was ignored.
class TerminationRestore {
public:
    // Registers `restore`; returns a token for remove(). Runs on the watcher thread or the exiting one.
    static int add(std::function<void()> restore);
    // Waits for a restore that is running now to finish.
    static void remove(int token);
};

} // namespace lumivane
