#include "SessionBus.h"

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace lumivane::intentstest {

SessionBus::~SessionBus() {
    if (daemon_ > 0) {
        ::kill(daemon_, SIGTERM);
        int status = 0;
        ::waitpid(daemon_, &status, 0);
    }
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    std::error_code error;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, error);
}

bool SessionBus::start(std::string& reason) {
    char pattern[] = "/tmp/lumivane-session-bus-XXXXXX";
    if (!::mkdtemp(pattern)) {
        reason = "cannot make a temporary folder";
        return false;
    }
    dir_ = pattern;
    const auto socket = dir_ / "bus";
    address_ = "unix:path=" + socket.string();
    const std::string addressArg = "--address=" + address_;
    std::vector<char*> argv{const_cast<char*>("dbus-daemon"),      const_cast<char*>("--session"),
                            const_cast<char*>(addressArg.c_str()), const_cast<char*>("--nofork"),
                            const_cast<char*>("--nopidfile"),      nullptr};
    if (::posix_spawnp(&daemon_, "dbus-daemon", nullptr, nullptr, argv.data(), environ) != 0) {
        daemon_ = -1;
        reason = "dbus-daemon cannot be started";
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!std::filesystem::exists(socket)) {
        int status = 0;
        if (::waitpid(daemon_, &status, WNOHANG) == daemon_) {
            daemon_ = -1;
            reason = "dbus-daemon exited at once";
            return false;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            reason = "dbus-daemon did not open its socket";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    return true;
}

} // namespace lumivane::intentstest
