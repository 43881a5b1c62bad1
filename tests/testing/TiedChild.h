#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace lumivane::testkit {

// Starts argv[0] (looked up on PATH when it names no folder) as a child that ends with this
// process, even one that crashed, was killed or is stopped: the kernel sends it SIGKILL when the
// thread that forked it ends, so only the main thread (which lives as long as the process) starts
// one. `prepare` runs in the child before exec: the fork copied one thread of many, whose locks
// others may have held, so it makes system calls only; false ends the child. -1, with `reason`,
// when it cannot start.
pid_t spawnTied(const std::vector<std::string>& argv, std::string& reason,
                const std::function<bool()>& prepare = {});

// Ends a child and reaps it: SIGTERM (and SIGCONT, so a stopped child takes it), then SIGKILL once
// `grace` has passed. Sets `pid` to -1; does nothing for one of 0 or less.
void endChild(pid_t& pid, std::chrono::milliseconds grace);

// Gone, or a zombie left for whoever reaps it: it runs no more.
bool ended(pid_t pid);

// The first line written on `fd` without its end, or empty when none came within `limit` or the
// writers closed it first.
std::string readLine(int fd, std::chrono::milliseconds limit);

} // namespace lumivane::testkit
