#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lumivane {

// Whether this computer's screen sharing and remote login are on; absent when that could not be
// told. Read from who listens on the services' ports and from the systemd units that run them.
struct QELSharingState {
    static constexpr int kScreenSharingPort = 5900;
    static constexpr int kRemoteLoginPort = 22;
    static constexpr const char* kScreenSharingUnitsKey = "qel.screenSharingUnits";
    static constexpr const char* kRemoteLoginUnitsKey = "qel.remoteLoginUnits";
    // A unit written "user:name" belongs to the person's own service manager.
    static const std::vector<std::string>& defaultScreenSharingUnits();
    static const std::vector<std::string>& defaultRemoteLoginUnits();

    std::optional<bool> screenSharing;
    std::optional<bool> remoteLogin;
    bool operator==(const QELSharingState&) const = default;

    // What a service's units say about it being switched on at boot.
    enum class Switch { on, off, noUnit, unreadable };

    // The ports listened on at the wildcard address, from the text of /proc/net/tcp or tcp6.
    // Loopback and single-address listeners are not reachable as the service: they count as none.
    static std::set<int> listeningPorts(const std::string& procNetTcp);
    // One unit file state each ("enabled", "disabled", "masked", "not-found", ...; absent when the
    // manager could not be asked). Any unit on makes the service on: a distribution may name the
    // same daemon by an alias that reads "alias".
    static Switch switchOf(const std::vector<std::optional<std::string>>& unitStates);
    // On only when switched on and listening, off only when neither; anything else is undetermined.
    static std::optional<bool> serviceState(Switch unitSwitch, bool listening);
    // No IPv4 table makes both undetermined; a missing IPv6 table only means no IPv6 listeners.
    static QELSharingState from(const std::optional<std::string>& tcp, const std::optional<std::string>& tcp6,
                                Switch screenSharingUnits, Switch remoteLoginUnits);

    struct Sources {
        std::filesystem::path procNet = "/proc/net";
        std::vector<std::string> screenSharingUnits = defaultScreenSharingUnits();
        std::vector<std::string> remoteLoginUnits = defaultRemoteLoginUnits();
        // The unit file state of one unit as written in the lists; the systemd managers by default.
        std::function<std::optional<std::string>(const std::string& unit)> unitFileState;
        // Whether the answer is no longer wanted: no further unit is asked, and the answer is empty.
        std::function<bool()> abandoned;
    };
    // Blocking: runs off the main thread.
    static QELSharingState read(const Sources& sources);
};

} // namespace lumivane
