#include "platform/linux/TerminationRestore.h"

#include "platform/LeakCheckBuild.h"
#include "platform/MainThread.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>

#ifdef LUMIVANE_LEAK_CHECK_AT_EXIT
#include <sanitizer/lsan_interface.h>
#endif

namespace lumivane {

namespace {

// The signals that end the program from outside: a logout or a stopped service, a closed
// terminal, and Ctrl+C or Ctrl+\ in the terminal that started it.
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

struct Registry {
    std::mutex mutex;
    std::map<int, std::function<void()>> restores;
    int next = 1;
    bool installed = false;
    // The handling each taken signal had before, by signal.
    std::map<int, struct sigaction> former;
    // The program's quit, which an ending signal goes to first, and how long the restores wait for it.
    std::function<void(int)> quit;
    std::chrono::milliseconds quitWithin{0};
};

Registry& registry() {
    static Registry* instance = new Registry(); // outlives every static destructor and atexit call
    return *instance;
}

int wakeFd = -1;                 // written by the signal handler
std::atomic<int> takenSignal{0}; // the ending signal that came, once the watcher has read it

void onEndingSignal(int signal) {
    // The interrupted code may be between a failed call and its reading of errno.
    const int interruptedErrno = errno;
    const auto byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] ssize_t ignored = ::write(wakeFd, &byte, 1);
    errno = interruptedErrno;
}

void runAll() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto restores = std::move(r.restores);
    r.restores.clear();
    for (auto& [token, restore] : restores)
        restore();
}

// Gives the ending signals back to their former handling and raises the one that came: the
// process ends by it, as it would have without this.
void endBy(int signal) {
    {
        std::lock_guard lock(registry().mutex);
        for (const auto& [taken, former] : registry().former)
            ::sigaction(taken, &former, nullptr);
    }
    ::raise(signal);
}

// After the quit an ending signal was handed to, the exit's restores are the signal's too.
void atExit() {
    runAll();
    const int signal = takenSignal.load();
    if (!signal) return;
#ifdef LUMIVANE_LEAK_CHECK_AT_EXIT
    // The leak checker's own check comes after every exit handler, which the raise never
    // reaches: a quit's teardown is checked here instead, and a leak ends the process with the
    // checker's status rather than by the signal.
    __lsan_do_leak_check();
#endif
    endBy(signal);
}

void watch(int fd) {
    pthread_setname_np(pthread_self(), "Lumivane term");
    unsigned char byte = 0;
    while (::read(fd, &byte, 1) < 0) {
    }
    takenSignal = byte;
    std::function<void(int)> quit;
    std::chrono::milliseconds within{0};
    {
        std::lock_guard lock(registry().mutex);
        quit = registry().quit;
        within = registry().quitWithin;
    }
    if (quit) {
        runOnMain([quit, signal = int(byte)] { quit(signal); });
        // A quit that ends the process in time never comes back here: its exit restores and raises.
        std::this_thread::sleep_for(within);
    }
    runAll();
    endBy(byte);
}

// Called with the registry locked.
void installOnce(Registry& r) {
    if (r.installed) return;
    r.installed = true;
    std::atexit(atExit);
    for (const int signal : kEndingSignals) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
            r.former.emplace(signal, current);
    }
    if (r.former.empty()) return;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        r.former.clear();
        return;
    }
    wakeFd = fds[1];
    std::thread(watch, fds[0]).detach();
    struct sigaction action {};
    action.sa_handler = onEndingSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const auto& [signal, former] : r.former)
        ::sigaction(signal, &action, nullptr);
}

} // namespace

int TerminationRestore::add(std::function<void()> restore) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    installOnce(r);
    const int token = r.next++;
    r.restores.emplace(token, std::move(restore));
    return token;
}

void TerminationRestore::remove(int token) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.restores.erase(token);
}

void TerminationRestore::quitFirst(std::function<void(int signal)> quit, std::chrono::milliseconds within) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.quit = std::move(quit);
    r.quitWithin = within;
}

} // namespace lumivane
