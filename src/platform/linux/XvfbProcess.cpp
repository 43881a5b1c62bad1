#include "platform/linux/XvfbProcess.h"

#include "platform/linux/XvfbExitCleanup.h"
#include "platform/linux/XvfbLauncher.h"

#include <cstdlib>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace lumivane {

namespace {

// The program is looked up before the launcher forks: between fork and exec only
// async-signal-safe calls.
std::string findXvfb() {
    const char* path = std::getenv("PATH");
    std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (!dir.empty()) {
            std::string candidate = dir + "/Xvfb";
            struct stat st {};
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return {};
}

} // namespace

bool XvfbProcess::start(int width, int height, int depth) {
    if (XvfbLauncher::instance().onLauncherThread()) return false;
    auto result = std::make_shared<std::promise<bool>>();
    auto future = result->get_future();
    startAsync(width, height, depth, [result](bool ok) { result->set_value(ok); });
    return future.get();
}

void XvfbProcess::startAsync(int width, int height, int depth, std::function<void(bool)> done) {
    stop();
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide ||
        (depth != 8 && depth != 16 && depth != 24 && depth != 32))
        return done(false);
    XvfbExitCleanup::removeLeftoversOfDeadServers();
    XvfbLauncher::Start start;
    start.program = findXvfb();
    if (start.program.empty()) return done(false);
    const std::string screen =
        std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
    start.args = {"-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};

    auto state = std::make_shared<XvfbServerState>();
    state->onExit = onExit_;
    state->recordFolder = XvfbExitCleanup::recordFolder().value_or(std::string());
    if (access_ == Access::cookie) {
        state->cookie = XCookie::random();
        if (state->cookie) state->authority = XAuthorityFile::create(*state->cookie);
        if (!state->authority) return done(false);
        start.args.push_back("-auth");
        start.args.push_back(state->authority->path());
    }
    state_ = state;
    std::weak_ptr<XvfbServerState> weak = state;
    XvfbLauncher::instance().start(std::move(state), std::move(start),
                                   [weak, done = std::move(done)](bool ok) {
                                       auto server = weak.lock();
                                       if (ok && server) {
                                           // Our own connections present the cookie from the moment anyone
                                           // learns the display.
                                           std::lock_guard lock(server->mutex);
                                           if (server->stopRequested || !server->running)
                                               ok = false;
                                           else if (server->cookie)
                                               grantXDisplayAccess(server->display, *server->cookie);
                                       }
                                       if (!ok && server) {
                                           std::lock_guard lock(server->mutex);
                                           server->releaseAccessLocked();
                                       }
                                       done(ok && server);
                                   });
}

void XvfbProcess::stop() {
    if (!state_) return;
    XvfbLauncher::instance().stop(state_);
    state_.reset();
}

bool XvfbProcess::running() const {
    if (!state_) return false;
    std::lock_guard lock(state_->mutex);
    return state_->running;
}

pid_t XvfbProcess::pid() const {
    if (!state_) return -1;
    std::lock_guard lock(state_->mutex);
    return state_->running ? state_->pid : -1;
}

std::string XvfbProcess::display() const {
    if (!state_) return {};
    std::lock_guard lock(state_->mutex);
    return state_->running ? state_->display : std::string();
}

std::string XvfbProcess::authorityFile() const {
    if (!state_) return {};
    std::lock_guard lock(state_->mutex);
    return state_->authority ? state_->authority->path() : std::string();
}

} // namespace lumivane
