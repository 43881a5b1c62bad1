#pragma once
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace lumivane::testkit {

// Changes to the environment a child inherits: a name with a value is set, one without is left out.
using EnvironmentChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Starts argv[0] (looked up on PATH when it names no folder) as a child that ends with this
// process, even one that crashed, was killed or is stopped: the kernel sends it SIGKILL when the
// thread that forked it ends, so only the main thread (which lives as long as the process) starts
// one. Returns once the child runs argv[0] (its exec has happened), or -1 with `reason` when it
// cannot start, the child reaped. Until its exec the child has every signal's default handling and
// none blocked, and it hands on only its standard descriptors and those `prepare` gives it.
// `prepare` runs in the child before exec: the fork copied one thread of many, whose locks others
// may have held, so it makes system calls only; it gives a descriptor by dup2 or by clearing its
// FD_CLOEXEC. False, with errno set, ends the child.
// Tests start their children here rather than through QProcess: once a QProcess has started one,
// the thread sanitizer misses races on the threads that ran then, the main thread among them
// (tests/tsan.supp).
pid_t spawnTied(const std::vector<std::string>& argv, std::string& reason,
                const std::function<bool()>& prepare = {}, const EnvironmentChanges& environment = {});

// For a child between fork and exec: every signal back to its default handling, none blocked. The
// handlers this process installed would otherwise run in the child until its exec, and a signal
// ignored or blocked here (nohup, a script's start in the background) would stay so in the program.
void defaultSignalsBeforeExec();

// For `prepare`: the child's standard output and errors go to `file`, made anew.
std::function<bool()> outputTo(const std::string& file);

// Waits at most `limit` for a child to end and reaps it: its exit code, or -1 when a signal ended
// it; nothing while it runs on.
std::optional<int> waitForExit(pid_t pid, std::chrono::milliseconds limit);

// Ends a child and reaps it: SIGTERM (and SIGCONT, so a stopped child takes it), then SIGKILL once
// `grace` has passed. Sets `pid` to -1; does nothing for one of 0 or less.
void endChild(pid_t& pid, std::chrono::milliseconds grace);

// Gone, or a zombie left for whoever reaps it: it runs no more.
bool ended(pid_t pid);

// The first line written on `fd` without its end, or empty when none came within `limit` or the
// writers closed it first.
std::string readLine(int fd, std::chrono::milliseconds limit);

} // namespace lumivane::testkit
