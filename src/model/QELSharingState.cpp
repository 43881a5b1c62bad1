#include "model/QELSharingState.h"

#include "platform/SystemdUnits.h"

#include <fstream>
#include <sstream>

namespace lumivane {

namespace {

constexpr const char* kListenState = "0A";

std::optional<std::string> readText(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text.str();
}

std::optional<int> hexPort(const std::string& text) {
    if (text.empty() || text.size() > 4) return std::nullopt;
    int port = 0;
    for (const char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            return std::nullopt;
        port = port * 16 + digit;
    }
    return port;
}

std::optional<std::string> systemdFileState(const std::string& unit) {
    static constexpr std::string_view kUser = "user:";
    if (unit.rfind(kUser, 0) == 0) {
        const auto address = SystemdUnits::sessionBusAddress();
        if (!address) return std::nullopt;
        return SystemdUnits::fileState(unit.substr(kUser.size()), *address);
    }
    return SystemdUnits::fileState(unit, SystemdUnits::systemBusAddress());
}

} // namespace

const std::vector<std::string>& QELSharingState::defaultScreenSharingUnits() {
    static const std::vector<std::string> units{"gnome-remote-desktop.service",
                                                "user:gnome-remote-desktop.service", "x11vnc.service",
                                                "user:x11vnc.service", "user:krfb.service"};
    return units;
}

const std::vector<std::string>& QELSharingState::defaultRemoteLoginUnits() {
    static const std::vector<std::string> units{"ssh.service", "sshd.service"};
    return units;
}

std::set<int> QELSharingState::listeningPorts(const std::string& procNetTcp) {
    std::set<int> ports;
    std::istringstream lines(procNetTcp);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        if (!(fields >> slot >> local >> remote >> state)) continue;
        if (slot.empty() || slot.back() != ':' || state != kListenState) continue;
        const auto colon = local.find(':');
        if (colon == std::string::npos || colon == 0) continue;
        const std::string address = local.substr(0, colon);
        if (address.find_first_not_of('0') != std::string::npos) continue; // not the wildcard
        if (address.size() != 8 && address.size() != 32) continue;
        if (const auto port = hexPort(local.substr(colon + 1))) ports.insert(*port);
    }
    return ports;
}

QELSharingState::Switch QELSharingState::switchOf(const std::vector<std::optional<std::string>>& unitStates) {
    bool unreadable = false, off = false;
    for (const auto& state : unitStates) {
        if (!state) {
            unreadable = true;
        } else if (*state == "enabled" || *state == "enabled-runtime") {
            return Switch::on;
        } else if (*state == "disabled" || *state == "masked" || *state == "masked-runtime") {
            off = true;
        }
    }
    if (unreadable) return Switch::unreadable;
    return off ? Switch::off : Switch::noUnit;
}

std::optional<bool> QELSharingState::serviceState(Switch unitSwitch, bool listening) {
    switch (unitSwitch) {
    case Switch::unreadable:
        return std::nullopt;
    case Switch::on:
        if (listening) return true;
        return std::nullopt;
    case Switch::off:
    case Switch::noUnit:
        if (listening) return std::nullopt;
        return false;
    }
    return std::nullopt;
}

QELSharingState QELSharingState::from(const std::optional<std::string>& tcp,
                                      const std::optional<std::string>& tcp6, Switch screenSharingUnits,
                                      Switch remoteLoginUnits) {
    if (!tcp) return {};
    auto ports = listeningPorts(*tcp);
    if (tcp6) ports.merge(listeningPorts(*tcp6));
    return {serviceState(screenSharingUnits, ports.count(kScreenSharingPort) > 0),
            serviceState(remoteLoginUnits, ports.count(kRemoteLoginPort) > 0)};
}

QELSharingState QELSharingState::read(const Sources& sources) {
    const auto fileState = sources.unitFileState ? sources.unitFileState : systemdFileState;
    auto switchOfUnits = [&](const std::vector<std::string>& units) {
        std::vector<std::optional<std::string>> states;
        for (const auto& unit : units) {
            if (sources.abandoned && sources.abandoned()) return Switch::unreadable;
            states.push_back(fileState(unit));
        }
        return switchOf(states);
    };
    const auto tcp = readText(sources.procNet / "tcp");
    if (!tcp) return {};
    const auto screenSharing = switchOfUnits(sources.screenSharingUnits);
    const auto remoteLogin = switchOfUnits(sources.remoteLoginUnits);
    if (sources.abandoned && sources.abandoned()) return {};
    return from(tcp, readText(sources.procNet / "tcp6"), screenSharing, remoteLogin);
}

} // namespace lumivane
