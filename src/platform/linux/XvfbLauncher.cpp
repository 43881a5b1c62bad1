#include "platform/linux/XvfbLauncher.h"

#include "platform/linux/XvfbExitCleanup.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <deque>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace lumivane {

using namespace std::chrono_literals;
using SteadyTime = std::chrono::steady_clock::time_point;

namespace {

constexpr auto kStartWithin = 10s; // for the display number, per attempt
constexpr auto kTermWithin = 5s;   // from SIGTERM to SIGKILL

int pidfdOpen(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

// Through the pidfd: a server reaped elsewhere (the way out does) cannot hand its pid to another.
void signalServer(int pidfd, int signal) {
    ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0);
}

} // namespace

void XvfbServerState::releaseAccessLocked() {
    if (!display.empty()) revokeXDisplayAccess(display);
    authority.reset();
    cookie.reset();
}

class XvfbLauncher::Loop {
public:
    Loop() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        std::thread([this] { run(); }).detach();
    }

    void post(std::function<void()> job) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        const uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wake_, &one, sizeof one);
    }

    bool onThread() const { return std::this_thread::get_id() == threadId_.load(); }

    // Everything below runs on the launcher thread.
    void start(std::shared_ptr<XvfbServerState> state, Start start, std::function<void(bool)> done) {
        Child child;
        child.state = std::move(state);
        child.start = std::move(start);
        child.done = std::move(done);
        spawn(std::move(child));
    }

    void stop(const std::shared_ptr<XvfbServerState>& state) {
        for (auto& child : children_) {
            if (child.state != state || child.phase == Phase::ending) continue;
            if (child.phase == Phase::starting) {
                fail(child, false);
            } else {
                signalServer(child.pidfd, SIGTERM);
                child.phase = Phase::ending;
                child.killAt = std::chrono::steady_clock::now() + kTermWithin;
            }
        }
    }

private:
    enum class Phase { starting, live, ending };
    struct Child {
        std::shared_ptr<XvfbServerState> state;
        Start start;
        std::function<void(bool)> done; // while starting
        pid_t pid = -1;
        int pidfd = -1;
        int pipe = -1;
        std::string number;
        Phase phase = Phase::starting;
        bool wasLive = false;
        SteadyTime deadline{};
        std::optional<SteadyTime> killAt;
    };

    void spawn(Child child) {
        bool stopped;
        {
            std::lock_guard lock(child.state->mutex);
            stopped = child.state->stopRequested;
        }
        if (stopped || child.start.attempts <= 0) {
            if (child.done) child.done(false);
            return;
        }
        --child.start.attempts;
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            child.done(false);
            return;
        }
        std::vector<std::string> args{"Xvfb"};
        args.insert(args.end(), child.start.args.begin(), child.start.args.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        const pid_t parent = ::getpid();
        const char* program = child.start.program.c_str();

        const pid_t pid = ::fork();
        if (pid == 0) {
            // Between fork and exec only async-signal-safe calls.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(127); // the parent died before the line above
            if (::dup2(fds[1], 3) < 0) ::_exit(127);
            if (devnull >= 0) {
                ::dup2(devnull, 0);
                ::dup2(devnull, 1);
                ::dup2(devnull, 2);
            }
            ::close_range(4, ~0U, 0);
            sigset_t all;
            sigemptyset(&all);
            ::sigprocmask(SIG_SETMASK, &all, nullptr);
            ::execv(program, argv.data());
            ::_exit(127);
        }
        if (devnull >= 0) ::close(devnull);
        ::close(fds[1]);
        if (pid < 0) {
            ::close(fds[0]);
            child.done(false);
            return;
        }
        ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
        child.pid = pid;
        child.pipe = fds[0];
        child.pidfd = pidfdOpen(pid);
        child.phase = Phase::starting;
        child.number.clear();
        child.killAt.reset();
        child.deadline = std::chrono::steady_clock::now() + kStartWithin;
        {
            std::lock_guard lock(child.state->mutex);
            child.state->pid = pid;
        }
        if (child.pidfd < 0) {
            // Without a pidfd the server cannot be watched: give it up.
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            ::close(child.pipe);
            child.done(false);
            return;
        }
        std::string authorityFolder, recordFolder;
        {
            std::lock_guard lock(child.state->mutex);
            if (child.state->authority) authorityFolder = child.state->authority->folder();
            recordFolder = child.state->recordFolder;
        }
        XvfbExitCleanup::add(pid, child.pidfd, authorityFolder, recordFolder);
        children_.push_back(std::move(child));
    }

    // A start that did not come up: the server is killed and reaped later; another attempt
    // (servers starting elsewhere can race for a display number) unless it was stopped.
    void fail(Child& child, bool retry) {
        if (child.pidfd >= 0) signalServer(child.pidfd, SIGKILL);
        if (child.pipe >= 0) ::close(child.pipe);
        child.pipe = -1;
        child.phase = Phase::ending;
        auto done = std::move(child.done);
        child.done = nullptr;
        if (retry) {
            Child again;
            again.state = child.state;
            again.start = child.start;
            again.done = std::move(done);
            pending_.push_back(std::move(again));
        } else if (done) {
            done(false);
        }
    }

    void readNumber(Child& child) {
        char buffer[16];
        for (;;) {
            const ssize_t n = ::read(child.pipe, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) return;
            if (n <= 0) return fail(child, true); // closed before a number: the server gave up
            for (ssize_t i = 0; i < n; ++i) {
                const char c = buffer[i];
                if (c == '\n' && !child.number.empty()) return started(child);
                if (c < '0' || c > '9' || child.number.size() >= 8) return fail(child, true);
                child.number.push_back(c);
            }
        }
    }

    void started(Child& child) {
        ::close(child.pipe);
        child.pipe = -1;
        {
            std::lock_guard lock(child.state->mutex);
            if (child.state->stopRequested) {
                child.state->pid = -1;
                return fail(child, false);
            }
            child.state->display = ":" + child.number;
            child.state->running = true;
        }
        child.phase = Phase::live;
        child.wasLive = true;
        XvfbExitCleanup::setDisplay(child.pid, child.number);
        auto done = std::move(child.done);
        child.done = nullptr;
        done(true);
    }

    // The server has ended: reap it, and tell its owner if nobody asked for it.
    void reap(Child& child) {
        XvfbExitCleanup::forget(child.pid);
        ::waitpid(child.pid, nullptr, WNOHANG);
        ::close(child.pidfd);
        child.pidfd = -1;
        if (child.phase == Phase::starting) return fail(child, true);
        if (!child.wasLive) return; // a failed start: its state belongs to the next attempt
        std::function<void()> onExit;
        {
            std::lock_guard lock(child.state->mutex);
            if (child.state->pid == child.pid) {
                child.state->running = false;
                child.state->pid = -1;
                child.state->releaseAccessLocked();
                if (!child.state->stopRequested) onExit = std::move(child.state->onExit);
                child.state->onExit = nullptr;
            }
        }
        if (onExit) onExit();
    }

    void run() {
        threadId_ = std::this_thread::get_id();
        for (;;) {
            std::deque<std::function<void()>> jobs;
            {
                std::lock_guard lock(mutex_);
                jobs.swap(jobs_);
            }
            for (auto& job : jobs)
                job();
            for (auto& again : pending_)
                spawn(std::move(again));
            pending_.clear();

            std::vector<pollfd> fds{{wake_, POLLIN, 0}};
            std::optional<SteadyTime> next;
            const auto sooner = [&next](SteadyTime t) { next = next ? std::min(*next, t) : t; };
            for (const auto& c : children_) {
                fds.push_back({c.pidfd, POLLIN, 0});
                fds.push_back({c.pipe, POLLIN, 0}); // -1 is skipped by poll
                if (c.phase == Phase::starting) sooner(c.deadline);
                if (c.killAt) sooner(*c.killAt);
            }
            int timeout = -1;
            if (next) {
                const auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(*next - std::chrono::steady_clock::now());
                timeout = static_cast<int>(std::max<int64_t>(0, left.count()));
            }
            if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) continue;
            if (fds[0].revents) {
                uint64_t count;
                [[maybe_unused]] auto n = ::read(wake_, &count, sizeof count);
            }
            const auto now = std::chrono::steady_clock::now();
            // Children are visited by index: a failed start may queue another, never add here.
            for (size_t i = 0; i < children_.size(); ++i) {
                Child& c = children_[i];
                const pollfd& exited = fds[1 + 2 * i];
                const pollfd& pipe = fds[2 + 2 * i];
                if (c.phase == Phase::starting && pipe.fd >= 0 && pipe.revents) readNumber(c);
                if (c.phase == Phase::starting && now >= c.deadline) fail(c, true);
                if (exited.revents) {
                    reap(c);
                    continue;
                }
                if (c.killAt && now >= *c.killAt) {
                    signalServer(c.pidfd, SIGKILL);
                    c.killAt.reset();
                }
            }
            std::erase_if(children_, [](const Child& c) { return c.pidfd < 0; });
        }
    }

    const int wake_;
    std::atomic<std::thread::id> threadId_{};
    std::mutex mutex_;
    std::deque<std::function<void()>> jobs_;
    std::vector<Child> children_;
    std::vector<Child> pending_;
};

XvfbLauncher::XvfbLauncher() : loop_(new Loop) {
    XvfbExitCleanup::install();
}

XvfbLauncher& XvfbLauncher::instance() {
    // Never destroyed: its thread must outlive every server, which dies with the process.
    static auto* launcher = new XvfbLauncher;
    return *launcher;
}

void XvfbLauncher::start(std::shared_ptr<XvfbServerState> state, Start start,
                         std::function<void(bool)> done) {
    loop_->post(
        [loop = loop_, state = std::move(state), start = std::move(start), done = std::move(done)]() mutable {
            loop->start(std::move(state), std::move(start), std::move(done));
        });
}

void XvfbLauncher::stop(const std::shared_ptr<XvfbServerState>& state) {
    {
        std::lock_guard lock(state->mutex);
        state->stopRequested = true;
        state->running = false;
        state->onExit = nullptr;
        state->releaseAccessLocked();
    }
    loop_->post([loop = loop_, state] { loop->stop(state); });
}

bool XvfbLauncher::onLauncherThread() const {
    return loop_->onThread();
}

} // namespace lumivane
