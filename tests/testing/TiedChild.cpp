#include "testing/TiedChild.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace lumivane::testkit {

namespace {

using Clock = std::chrono::steady_clock;

std::string onPath(const std::string& program) {
    if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0 ? program : "";
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = dir + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// This process's environment with `changes` made, as execve takes it.
std::vector<std::string> environmentWith(const EnvironmentChanges& changes) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        bool changed = false;
        for (const auto& change : changes)
            changed = changed || change.first == name;
        if (!changed) entries.push_back(text);
    }
    for (const auto& [name, value] : changes)
        if (value) entries.push_back(name + "=" + *value);
    return entries;
}

// How far a child came before it gave up, as it tells its parent.
enum class ChildStep : int { tie, parentGone, descriptors, prepare, exec };

struct ChildReport {
    int step;
    int error;
};

// In the child: tells the parent on `fd` why it stops short of its exec, and ends.
[[noreturn]] void giveUp(int fd, ChildStep step) {
    const ChildReport report{static_cast<int>(step), errno};
    [[maybe_unused]] const auto written = ::write(fd, &report, sizeof report);
    ::_exit(127);
}

std::string whyNotStarted(const std::string& program, const ChildReport& report) {
    const std::string error = report.error ? std::string(": ") + std::strerror(report.error) : "";
    switch (static_cast<ChildStep>(report.step)) {
    case ChildStep::tie:
        return program + " could not be tied to this process" + error;
    case ChildStep::parentGone:
        return "the thread that started " + program + " ended before it was tied to it";
    case ChildStep::descriptors:
        return program + " could not leave this process's descriptors behind" + error;
    case ChildStep::prepare:
        return program + " could not be prepared for its start" + error;
    case ChildStep::exec:
        return program + " could not be run" + error;
    }
    return program + " did not start";
}

// What the child told on `fd` before its exec closed it: nothing when the exec happened.
std::optional<ChildReport> readReport(int fd) {
    ChildReport report{};
    size_t got = 0;
    while (got < sizeof report) {
        const auto n = ::read(fd, reinterpret_cast<char*>(&report) + got, sizeof report - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    if (got == 0) return std::nullopt;
    if (got < sizeof report) report = {static_cast<int>(ChildStep::exec), 0};
    return report;
}

} // namespace

void defaultSignalsBeforeExec() {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal)
        if (signal != SIGKILL && signal != SIGSTOP) ::sigaction(signal, &byDefault, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

pid_t spawnTied(const std::vector<std::string>& argv, std::string& reason,
                const std::function<bool()>& prepare, const EnvironmentChanges& environment) {
    if (argv.empty()) {
        reason = "no program named";
        return -1;
    }
    if (::syscall(SYS_gettid) != ::getpid()) {
        reason = argv[0] + " is started from the main thread only";
        return -1;
    }
    // Everything the child needs is made before fork.
    const std::string program = onPath(argv[0]);
    if (program.empty()) {
        reason = argv[0] + " is not installed";
        return -1;
    }
    std::vector<char*> args;
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const std::vector<std::string> entries = environmentWith(environment);
    std::vector<char*> envp;
    for (const auto& entry : entries)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    // The child says on this pipe why it stopped short of its exec; the exec closes it.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        reason = "no pipe to start " + argv[0] + ": " + std::strerror(errno);
        return -1;
    }
    // Signals wait from the fork until the child has the default handling: one that came before
    // would run this process's handlers in the child.
    sigset_t all;
    sigset_t former;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &former);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        defaultSignalsBeforeExec();
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) giveUp(report[1], ChildStep::tie);
        // The parent ended before the signal was set.
        if (::getppid() != parent) giveUp(report[1], ChildStep::parentGone);
        // Whatever this process holds without FD_CLOEXEC stays behind; `prepare` gives what it gives.
        if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) giveUp(report[1], ChildStep::descriptors);
        errno = 0;
        if (prepare && !prepare()) giveUp(report[1], ChildStep::prepare);
        ::execve(program.c_str(), args.data(), envp.data());
        giveUp(report[1], ChildStep::exec);
    }
    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &former, nullptr);
    ::close(report[1]);
    if (child < 0) {
        ::close(report[0]);
        reason = "cannot fork to start " + argv[0] + ": " + std::strerror(forkError);
        return -1;
    }
    const auto failed = readReport(report[0]);
    ::close(report[0]);
    if (!failed) return child;
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    reason = whyNotStarted(argv[0], *failed);
    return -1;
}

std::function<bool()> outputTo(const std::string& file) {
    return [file] {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        return fd >= 0 && ::dup2(fd, STDOUT_FILENO) >= 0 && ::dup2(fd, STDERR_FILENO) >= 0;
    };
}

std::optional<int> waitForExit(pid_t pid, std::chrono::milliseconds limit) {
    if (pid <= 0) return std::nullopt;
    const auto deadline = Clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
        if (reaped == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (reaped < 0 && errno != EINTR) return std::nullopt; // not this process's child
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void endChild(pid_t& pid, std::chrono::milliseconds grace) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::kill(pid, SIGCONT);
    const auto deadline = Clock::now() + grace;
    while (::waitpid(pid, nullptr, WNOHANG) == 0) {
        if (Clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid = -1;
}

bool ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const auto state = line.find(") ");
    return state != std::string::npos && line.at(state + 2) == 'Z';
}

std::string readLine(int fd, std::chrono::milliseconds limit) {
    std::string text;
    const auto deadline = Clock::now() + limit;
    while (text.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return {};
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue; // a signal, such as another child's end
        if (ready <= 0) return {};
        char chunk[256];
        const auto n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return {};
        text.append(chunk, static_cast<size_t>(n));
    }
    return text.substr(0, text.find('\n'));
}

} // namespace lumivane::testkit
