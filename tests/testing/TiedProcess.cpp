#include "testing/TiedProcess.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lumivane::testkit {

namespace {
using Clock = std::chrono::steady_clock;

std::chrono::milliseconds leftUntil(Clock::time_point deadline) {
    return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()),
                    std::chrono::milliseconds(0));
}
} // namespace

TiedProcess::~TiedProcess() {
    end();
    if (output_ >= 0) ::close(output_);
}

bool TiedProcess::start(const std::vector<std::string>& argv) {
    return start(argv, Options{});
}

bool TiedProcess::start(const std::vector<std::string>& argv, const Options& options) {
    end();
    if (output_ >= 0) ::close(output_);
    output_ = -1;
    buffer_.clear();
    exit_.reset();
    failure_.clear();
    pid_ = -1;
    int fds[2] = {-1, -1};
    if (options.readOutput && ::pipe2(fds, O_CLOEXEC) != 0) {
        failure_ = "no pipe for " + argv.front() + "'s output";
        return false;
    }
    const int writeEnd = fds[1];
    const std::string& input = options.inputFile;
    // Made before the fork, after which the child makes system calls only.
    const std::function<bool()> toLog = options.logFile.empty() ? nullptr : outputTo(options.logFile);
    const pid_t pid = spawnTied(
        argv, failure_,
        [writeEnd, &input, &toLog] {
            if (!input.empty()) {
                const int fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
                if (fd < 0 || ::dup2(fd, STDIN_FILENO) < 0) return false;
            }
            if (toLog && !toLog()) return false;
            return writeEnd < 0 || ::dup2(writeEnd, STDOUT_FILENO) >= 0;
        },
        options.environment);
    if (writeEnd >= 0) ::close(writeEnd);
    if (pid <= 0) {
        if (fds[0] >= 0) ::close(fds[0]);
        return false;
    }
    pid_ = pid;
    output_ = fds[0];
    return true;
}

bool TiedProcess::running() {
    if (pid_ <= 0 || exit_) return false;
    exit_ = testkit::waitForExit(pid_, std::chrono::milliseconds(0));
    return !exit_;
}

bool TiedProcess::fill(std::chrono::milliseconds limit) {
    if (output_ < 0) return false;
    pollfd p{output_, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(limit.count()));
    if (ready < 0 && errno == EINTR) return true; // a signal, such as another child's end
    if (ready <= 0) return false;
    char chunk[4096];
    const auto n = ::read(output_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) return true;
    if (n <= 0) {
        ::close(output_);
        output_ = -1;
        return false;
    }
    buffer_.append(chunk, static_cast<size_t>(n));
    return true;
}

std::optional<std::string> TiedProcess::readLine(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        const auto end = buffer_.find('\n');
        if (end != std::string::npos) {
            std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            return line;
        }
        if (!fill(leftUntil(deadline))) return std::nullopt;
    }
}

std::string TiedProcess::readAll(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (output_ >= 0 && Clock::now() < deadline)
        fill(leftUntil(deadline));
    return std::exchange(buffer_, {});
}

std::optional<int> TiedProcess::waitForExit(std::chrono::milliseconds limit) {
    if (pid_ > 0 && !exit_) exit_ = testkit::waitForExit(pid_, limit);
    return exit_;
}

void TiedProcess::kill() {
    if (pid_ <= 0 || exit_) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    exit_ = -1;
}

void TiedProcess::end(std::chrono::milliseconds grace) {
    if (pid_ <= 0 || exit_) return;
    ::kill(pid_, SIGTERM);
    ::kill(pid_, SIGCONT); // a stopped child takes it too
    if (!waitForExit(grace)) kill();
}

} // namespace lumivane::testkit
