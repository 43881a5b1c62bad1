#pragma once
#include <chrono>
#include <functional>

namespace lumivane {

// Work that must run before the process ends, also when it ends by SIGTERM, SIGHUP, SIGINT or
// SIGQUIT (a logout, a stop of the user's service, a closed terminal, Ctrl+C or Ctrl+\ in it):
// putting the person's X screen back, keeping unsaved settings, giving this computer's speakers
// back. Such a signal is taken by a handler that wakes a watcher thread. While the program has
// given its quit (quitFirst), the watcher hands the signal to it on the main thread, so that the
// program ends as its quit ends it; the restores then run as the process exits, and the signal is
// raised again after them. Without a quit, or when the process has not ended within the quit's
// bound (a stuck main thread), the watcher runs every registered restore itself. Either way the
// signals then go back to their former handling and the one that came is raised: the process ends
// by it (SIGQUIT with its core, where cores are on). A normal exit runs the restores from atexit.
// A signal that was ignored (nohup, a start in the background of a shell without job control) is
// left alone.
class TerminationRestore {
public:
    // Registers `restore`; returns a token for remove(). Runs on the watcher thread or the exiting one.
    static int add(std::function<void()> restore);
    // Waits for a restore that is running now to finish.
    static void remove(int token);
    // From now on an ending signal first runs `quit` on the main thread, with the signal's number,
    // and the restores wait `within` for the process to end by it. An empty `quit` (once the event
    // loop has ended) makes a later signal restore at once; a signal already handed on keeps its
    // bound.
    static void quitFirst(std::function<void(int signal)> quit, std::chrono::milliseconds within);
};

} // namespace lumivane
