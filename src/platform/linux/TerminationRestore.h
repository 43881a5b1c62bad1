#pragma once
#include <functional>

namespace lumivane {

// Work that must run before the process ends, also when it ends by SIGTERM, SIGHUP, SIGINT or
// SIGQUIT (a logout, a stop of the user's service, a closed terminal, Ctrl+C or Ctrl+\ in it):
// putting the person's X screen back, keeping unsaved settings, giving this computer's speakers
// back. Such a signal is taken by a handler that wakes a watcher thread; the watcher runs every
// registered restore, then gives those signals back to their former handling and raises the one
// that came. A normal exit runs them from atexit. A signal that was ignored (nohup, a start in the
// background of a shell without job control) is left alone.
class TerminationRestore {
public:
    // Registers `restore`; returns a token for remove(). Runs on the watcher thread or the exiting one.
    static int add(std::function<void()> restore);
    // Waits for a restore that is running now to finish.
    static void remove(int token);
};

} // namespace lumivane
