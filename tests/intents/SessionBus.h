#pragma once
#include <filesystem>
#include <string>

#include <sys/types.h>

namespace lumivane::intentstest {

// A session bus of the test's own: a dbus-daemon on a socket in a temporary folder. While it
// lives, DBUS_SESSION_BUS_ADDRESS points at it; start it before anything touches the session bus.
class SessionBus {
public:
    SessionBus() = default;
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    bool start(std::string& reason);
    const std::string& address() const { return address_; }

private:
    std::filesystem::path dir_;
    std::string address_;
    pid_t daemon_ = -1;
};

} // namespace lumivane::intentstest
