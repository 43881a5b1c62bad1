#include "SessionBus.h"

#include "testing/TempHome.h"
#include "testing/TiedChild.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include <sys/wait.h>

namespace lumivane::intentstest {

// Asked to end, the daemon removes its socket; the folder goes after it.
SessionBus::~SessionBus() {
    testkit::endChild(daemon_, std::chrono::seconds(2));
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    std::error_code error;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, error);
}

bool SessionBus::start(std::string& reason) {
    dir_ = testkit::makeTempFolder("lumivane-session-bus-");
    if (dir_.empty()) {
        reason = "cannot make a temporary folder";
        return false;
    }
    const auto socket = dir_ / "bus";
    address_ = "unix:path=" + socket.string();
    // Tied to this process: a test that is killed leaves no bus running.
    daemon_ = testkit::spawnTied(
        {"dbus-daemon", "--session", "--address=" + address_, "--nofork", "--nopidfile"}, reason);
    if (daemon_ < 0) return false;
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
