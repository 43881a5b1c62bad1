#pragma once
#include <filesystem>
#include <string>
#include <utility>

#include <sys/types.h>

namespace lumivane::servicetest {

// A D-Bus system bus of the test's own (dbus-daemon with its own configuration) and an Avahi
// daemon on it, in the test's network namespace. The daemon gets a private /run in a mount
// namespace of its own, so daemons of tests running side by side never meet. This process's
// DBUS_SYSTEM_BUS_ADDRESS points at the bus while the sandbox lives. Both end with the test
// process however it ends (crashed, timed out, killed), stopped or not. Main thread only.
class AvahiSandbox {
public:
    AvahiSandbox() = default;
    ~AvahiSandbox();
    AvahiSandbox(const AvahiSandbox&) = delete;
    AvahiSandbox& operator=(const AvahiSandbox&) = delete;

    // Lines added to the daemon's [server] section ("objects-per-client-max=40"); before start.
    void setServerOptions(std::string lines) { serverOptions_ = std::move(lines); }
    // Starts both and waits until the daemon serves clients; false with the reason otherwise.
    bool start(std::string& reason);
    // Ends the daemon and starts a new one on the same bus, as a restart of the system's would.
    bool restartDaemon(std::string& reason);
    // Stops the daemon (SIGSTOP), as a daemon that hangs: it keeps its name on the bus and answers
    // nothing until it goes on (SIGCONT).
    bool stopDaemon();
    bool continueDaemon();
    // Ends the daemon for good: its name on the bus is free for another process.
    void endDaemon();

    pid_t busPid() const { return bus_; }
    pid_t daemonPid() const { return daemon_; }
    const std::filesystem::path& folder() const { return dir_; }

private:
    bool startBus(std::string& reason);
    bool startDaemon(std::string& reason);
    bool waitUntilServing(std::string& reason);
    std::string daemonLog() const;

    std::filesystem::path dir_;
    std::string serverOptions_;
    pid_t bus_ = -1;
    pid_t daemon_ = -1;
};

} // namespace lumivane::servicetest
