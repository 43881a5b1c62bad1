#pragma once
#include <signal.h>

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <map>
#include <string>
#include <sys/types.h>

namespace lumivane::testkit {

// The signals a test process may have been left with: ignored, as nohup and a script's start in the
// background leave them, and blocked on the calling thread, which its children inherit. Each has its
// former handling back when the object goes.
class StartedInTheBackground {
public:
    explicit StartedInTheBackground(std::initializer_list<int> taken) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigset_t blocked;
        sigemptyset(&blocked);
        for (const int signal : taken) {
            ::sigaction(signal, &ignore, &former_[signal]);
            sigaddset(&blocked, signal);
        }
        ::pthread_sigmask(SIG_BLOCK, &blocked, &formerMask_);
    }
    ~StartedInTheBackground() {
        for (const auto& [signal, former] : former_)
            ::sigaction(signal, &former, nullptr);
        ::pthread_sigmask(SIG_SETMASK, &formerMask_, nullptr);
    }
    StartedInTheBackground(const StartedInTheBackground&) = delete;
    StartedInTheBackground& operator=(const StartedInTheBackground&) = delete;

private:
    std::map<int, struct sigaction> former_;
    sigset_t formerMask_{};
};

// A process's signal set from /proc (SigIgn, SigBlk, …) as a mask, bit n-1 for signal n; all ones
// when it cannot be read.
inline uint64_t signalSet(pid_t pid, const std::string& name) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(name + ":")) return std::stoull(line.substr(name.size() + 1), nullptr, 16);
    return ~uint64_t(0);
}

inline bool inSet(uint64_t set, int signal) {
    return (set >> (signal - 1)) & 1;
}

} // namespace lumivane::testkit
