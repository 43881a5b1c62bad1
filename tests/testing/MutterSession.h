#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

namespace lumivane::testkit {

// GNOME's compositor without a screen, for the Wayland backends' tests: a private session bus, a
// private XDG_RUNTIME_DIR, PipeWire with its session manager, and `mutter --headless` with one
// virtual monitor. While it runs, this process's DBUS_SESSION_BUS_ADDRESS and XDG_RUNTIME_DIR point
// at it (start it before anything touches the session bus). Everything ends with the object; the
// children also die with this process.
class MutterSession {
public:
    MutterSession() = default;
    ~MutterSession();
    MutterSession(const MutterSession&) = delete;
    MutterSession& operator=(const MutterSession&) = delete;

    struct MonitorSize {
        int width, height;
    };
    // Waits (at most a minute) until the compositor's screen cast and remote desktop (those not
    // withheld) are on the bus. False
    // with `reason` (and the compositor's last words) otherwise. One monitor of each size, the
    // first the primary one, side by side.
    bool start(std::string& reason, const std::vector<MonitorSize>& monitors = {{1280, 800}});
    void stop();
    // Scaled monitors take their size divided by the scale in the desktop, as with GNOME's
    // fractional scaling on (otherwise a monitor's place there is in its pixels). Before start().
    void setLogicalLayout(bool logical) { logicalLayout_ = logical; }
    // Keeps one of the compositor's names (org.gnome.Mutter.ScreenCast or .RemoteDesktop) off the
    // bus, which refuses it to the compositor: a GNOME with that service missing. Before start().
    void withhold(std::string name) { withheld_ = std::move(name); }
    const std::string& busAddress() const { return busAddress_; }
    // The compositor's own process, for tests that look at its end.
    pid_t compositor() const { return compositor_; }
    // The PipeWire daemon, for tests that stall it.
    pid_t pipeWire() const { return pipeWire_; }

private:
    // A tied child writing to `log`; `handedOver`, when given, is a descriptor it keeps across its exec.
    pid_t spawn(const std::vector<std::string>& argv, const std::string& log, int handedOver = -1);
    std::string lastWords() const;

    std::filesystem::path runtimeDir_;
    std::string busAddress_;
    std::vector<pid_t> children_; // in start order; stopped in reverse
    pid_t compositor_ = -1;
    pid_t pipeWire_ = -1;
    bool logicalLayout_ = false;
    std::string withheld_;
};

} // namespace lumivane::testkit
