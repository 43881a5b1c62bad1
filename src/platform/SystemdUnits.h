#pragma once
#include <optional>
#include <string>

namespace lumivane {

// Asks a systemd service manager over D-Bus about its units. Blocking, for worker threads: each
// call opens its own connection to the bus at `busAddress`.
namespace SystemdUnits {

// A manager answers at once or not at all: a quit waits for at most one call in flight.
constexpr int kCallTimeoutMs = 500;

// The unit file state ("enabled", "disabled", "masked", "static", ...); "not-found" when the
// manager knows no such unit; absent when the manager could not be asked.
std::optional<std::string> fileState(const std::string& unit, const std::string& busAddress);
// $DBUS_SYSTEM_BUS_ADDRESS, else the system bus's standard socket.
std::string systemBusAddress();
// $DBUS_SESSION_BUS_ADDRESS; absent outside a desktop session.
std::optional<std::string> sessionBusAddress();

} // namespace SystemdUnits
} // namespace lumivane
