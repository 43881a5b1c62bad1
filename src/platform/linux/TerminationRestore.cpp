#include "platform/linux/TerminationRestore.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace lumivane {

namespace {

// The signals that end the program without its quit: a logout or a stopped service, a closed
// terminal, and Ctrl+C or Ctrl+\ in the terminal that started it.
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

struct Registry {
    std::mutex mutex;
    std::map<int, std::function<void()>> restores;
    int next = 1;
    bool installed = false;
    // The handling each taken signal had before, by signal.
    std::map<int, struct sigaction> former;
};

Registry& registry() {
    static Registry* instance = new Registry(); // outlives every static destructor and atexit call
    return *instance;
}

int wakeFd = -1; // written by the signal handler

void onEndingSignal(int signal) {
    const auto byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] ssize_t ignored = ::write(wakeFd, &byte, 1);
}

void runAll() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto restores = std::move(r.restores);
    r.restores.clear();
    for (auto& [token, restore] : restores)
        restore();
}

void watch(int fd) {
    pthread_setname_np(pthread_self(), "Lumivane term");
    unsigned char byte = 0;
    while (::read(fd, &byte, 1) < 0) {
    }
    runAll();
    {
        std::lock_guard lock(registry().mutex);
        for (const auto& [signal, former] : registry().former)
            ::sigaction(signal, &former, nullptr);
    }
    ::raise(byte);
}

// Called with the registry locked.
void installOnce(Registry& r) {
    if (r.installed) return;
    r.installed = true;
    std::atexit(runAll);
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

} // namespace lumivane
