#include "AvahiSandbox.h"
#include "testing/TempHome.h"
#include "testing/TiedChild.h"

#include <avahi-client/client.h>
#include <avahi-common/error.h>
#include <avahi-common/simple-watch.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace lumivane::servicetest {

namespace {

using Clock = std::chrono::steady_clock;
using testkit::endChild;
using testkit::spawnTied;

// A daemon that ignores SIGTERM this long is killed.
constexpr std::chrono::seconds kGrace(5);

bool exited(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == pid;
}

} // namespace

AvahiSandbox::~AvahiSandbox() {
    endChild(daemon_, kGrace);
    endChild(bus_, kGrace);
    ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    std::error_code error;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, error);
}

bool AvahiSandbox::start(std::string& reason) {
    dir_ = testkit::makeTempFolder("lumivane-avahi-");
    if (dir_.empty()) {
        reason = "cannot make a temporary folder";
        return false;
    }
    return startBus(reason) && startDaemon(reason) && waitUntilServing(reason);
}

bool AvahiSandbox::restartDaemon(std::string& reason) {
    endChild(daemon_, kGrace);
    return startDaemon(reason) && waitUntilServing(reason);
}

bool AvahiSandbox::stopDaemon() {
    if (daemon_ <= 0 || ::kill(daemon_, SIGSTOP) != 0) return false;
    // Stopped once its parent hears so: no question asked after this gets an answer.
    int status = 0;
    return ::waitpid(daemon_, &status, WUNTRACED) == daemon_ && WIFSTOPPED(status);
}

bool AvahiSandbox::continueDaemon() {
    return daemon_ > 0 && ::kill(daemon_, SIGCONT) == 0;
}

void AvahiSandbox::endDaemon() {
    endChild(daemon_, kGrace);
}

bool AvahiSandbox::startBus(std::string& reason) {
    // A short name: TMPDIR may lie deep, and a socket's path holds at most 107 bytes.
    const auto socket = dir_ / "bus";
    std::ofstream(dir_ / "bus.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n  <type>system</type>\n  <listen>unix:path="
        << socket.string()
        << "</listen>\n  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n    <allow user=\"*\"/>\n    <allow own=\"*\"/>\n"
           "    <allow send_destination=\"*\"/>\n    <allow receive_sender=\"*\"/>\n  "
           "</policy>\n</busconfig>\n";
    bus_ = spawnTied(
        {"dbus-daemon", "--config-file=" + (dir_ / "bus.conf").string(), "--nofork", "--nopidfile"}, reason);
    if (bus_ < 0) return false;
    const auto deadline = Clock::now() + std::chrono::seconds(15);
    while (!std::filesystem::exists(socket)) {
        if (exited(bus_)) {
            bus_ = -1;
            reason = "dbus-daemon exited at once";
            return false;
        }
        if (Clock::now() > deadline) {
            reason = "dbus-daemon did not open its socket";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + socket.string()).c_str(), 1);
    return true;
}

bool AvahiSandbox::startDaemon(std::string& reason) {
    std::ofstream(dir_ / "avahi.conf") << "[server]\nuse-ipv4=yes\nuse-ipv6=yes\nenable-dbus=yes\n"
                                          "ratelimit-interval-usec=0\n"
                                       << serverOptions_
                                       << "\n[wide-area]\nenable-wide-area=no\n"
                                          "[publish]\npublish-hinfo=no\npublish-workstation=no\n";
    // Made before fork: after it only system calls run.
    const std::string log = (dir_ / "avahi.log").string();
    daemon_ = spawnTied({"/usr/sbin/avahi-daemon", "-f", (dir_ / "avahi.conf").string(), "--no-chroot",
                         "--no-drop-root", "--no-rlimits", "--no-proc-title"},
                        reason, [&log] {
                            // Its pid file lives under /run: a private tmpfs there keeps daemons of parallel
                            // tests apart.
                            if (::unshare(CLONE_NEWNS) != 0) return false;
                            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                                return false;
                            if (::mount("tmpfs", "/run", "tmpfs", 0, "mode=0755") != 0) return false;
                            int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
                            if (fd >= 0) {
                                ::dup2(fd, STDOUT_FILENO);
                                ::dup2(fd, STDERR_FILENO);
                            }
                            return true;
                        });
    return daemon_ > 0;
}

bool AvahiSandbox::waitUntilServing(std::string& reason) {
    AvahiSimplePoll* poll = avahi_simple_poll_new();
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    bool serving = false;
    int lastError = 0;
    while (!serving && Clock::now() < deadline) {
        int status = 0;
        if (::waitpid(daemon_, &status, WNOHANG) == daemon_) {
            daemon_ = -1;
            reason =
                "avahi-daemon exited (status " + std::to_string(WEXITSTATUS(status)) + "): " + daemonLog();
            break;
        }
        AvahiClient* client =
            avahi_client_new(avahi_simple_poll_get(poll), AvahiClientFlags(0), nullptr, nullptr, &lastError);
        if (client) {
            for (int i = 0; i < 50 && avahi_client_get_state(client) != AVAHI_CLIENT_S_RUNNING; ++i)
                avahi_simple_poll_iterate(poll, 100);
            serving = avahi_client_get_state(client) == AVAHI_CLIENT_S_RUNNING;
            avahi_client_free(client);
        }
        if (!serving) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    avahi_simple_poll_free(poll);
    if (!serving && reason.empty())
        reason =
            std::string("avahi-daemon does not serve: ") + avahi_strerror(lastError) + "; " + daemonLog();
    return serving;
}

std::string AvahiSandbox::daemonLog() const {
    std::ifstream in(dir_ / "avahi.log");
    std::stringstream text;
    text << in.rdbuf();
    std::string out = text.str();
    return out.size() > 600 ? out.substr(out.size() - 600) : out;
}

} // namespace lumivane::servicetest
