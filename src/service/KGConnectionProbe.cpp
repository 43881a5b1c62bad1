#include "service/KGConnectionProbe.h"

#include "link/KGMonitorProtocol.h"
#include "service/KGLocalLinkInterface.h"

#include <QString>

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <set>

namespace lumivane {

namespace KGConnectionPathPreferences {

std::optional<KGConnectionPathPreference> parse(const std::optional<std::string>& word) {
    if (!word) return std::nullopt;
    std::string key = QString::fromStdString(*word).trimmed().toLower().toStdString();
    std::erase_if(key, [](char c) { return c == ' ' || c == '-' || c == '_'; });
    using P = KGConnectionPathPreference;
    static const std::pair<const char*, P> words[] = {
        {"auto", P::automatic},
        {"automatic", P::automatic},
        {"automatico", P::automatic},
        {"best", P::automatic},
        {"alwaysavailable", P::automatic},
        {"sempredisponibile", P::automatic},
        {"wired", P::wired},
        {"cable", P::wired},
        {"cabled", P::wired},
        {"cableonly", P::wired},
        {"solocavo", P::wired},
        {"onlycable", P::wired},
        {"tb", P::thunderbolt},
        {"thunderbolt", P::thunderbolt},
        {"thunderboltbridge", P::thunderbolt},
        {"bridge", P::thunderbolt},
        {"usb", P::usb},
        {"usb4", P::usb},
        {"usbc", P::usb},
        {"directusb", P::usb},
        {"ethernet", P::ethernet},
        {"eth", P::ethernet},
        {"lan", P::ethernet},
        {"wifi", P::wifi},
        {"wireless", P::wifi},
        {"wlan", P::wifi},
    };
    for (const auto& [text, preference] : words)
        if (key == text) return preference;
    return std::nullopt;
}

bool allows(KGConnectionPathPreference preference, KGConnectionPathKind kind) {
    switch (preference) {
    case KGConnectionPathPreference::automatic:
        return true;
    case KGConnectionPathPreference::wired:
        return kind != KGConnectionPathKind::wifi;
    case KGConnectionPathPreference::thunderbolt:
        return kind == KGConnectionPathKind::thunderbolt;
    case KGConnectionPathPreference::usb:
        return kind == KGConnectionPathKind::usb;
    case KGConnectionPathPreference::ethernet:
        return kind == KGConnectionPathKind::ethernet;
    case KGConnectionPathPreference::wifi:
        return kind == KGConnectionPathKind::wifi;
    }
    return false;
}

} // namespace KGConnectionPathPreferences

std::string KGConnectionProbeError::description() const {
    switch (kind) {
    case Kind::invalidAddress:
        return "Invalid IPv4 address: " + detail;
    case Kind::interfaceUnavailable:
        return "Interface unavailable: " + detail;
    case Kind::socketFailure:
        return detail;
    case Kind::timeout:
        return "Connection-path probe timed out";
    }
    return detail;
}

namespace KGConnectionDiagnostics {

namespace {

bool isLinkLocalIPv4(const std::string& address) {
    auto octets = ipv4Octets(address);
    return octets && (*octets)[0] == 169 && (*octets)[1] == 254;
}

bool sameFirstThreeOctets(const std::string& a, const std::string& b) {
    auto x = ipv4Octets(a);
    auto y = ipv4Octets(b);
    return x && y && (*x)[0] == (*y)[0] && (*x)[1] == (*y)[1] && (*x)[2] == (*y)[2];
}

std::vector<std::string> privateEndpoints(const std::vector<std::string>& receiverAddresses,
                                          const std::string& localIP) {
    std::vector<std::string> all;
    std::vector<std::string> sameSubnet;
    for (const auto& address : receiverAddresses) {
        if (!isLikelyLANIPv4(address)) continue;
        all.push_back(address);
        if (sameFirstThreeOctets(address, localIP)) sameSubnet.push_back(address);
    }
    return sameSubnet.empty() ? all : sameSubnet;
}

std::optional<KGConnectionPathKind> hardwareKind(const HardwareKinds& kinds, const std::string& name) {
    auto found = kinds.find(name);
    if (found == kinds.end()) return std::nullopt;
    return found->second;
}

} // namespace

std::vector<KGConnectionCandidate> connectionCandidates(const KGDiscoveredReceiver& receiver,
                                                        const std::vector<LocalInterface>& interfaces,
                                                        const HardwareKinds& hardwareKinds) {
    std::vector<std::string> receiverAddresses{receiver.thunderboltIP, receiver.usbIP,
                                               receiver.ethernetIP,    receiver.wifiIP,
                                               receiver.networkIP,     receiver.preferredIP};
    receiverAddresses.insert(receiverAddresses.end(), receiver.resolvedIPv4Addresses.begin(),
                             receiver.resolvedIPv4Addresses.end());
    receiverAddresses = uniqueIPv4Addresses(receiverAddresses);
    std::vector<std::string> linkLocal;
    std::copy_if(receiverAddresses.begin(), receiverAddresses.end(), std::back_inserter(linkLocal),
                 isLinkLocalIPv4);

    std::vector<KGConnectionCandidate> out;
    std::set<std::string> seen;
    for (const auto& interface : interfaces) {
        const bool privateAddress = isLikelyLANIPv4(interface.ip);
        const auto hardware = hardwareKind(hardwareKinds, interface.name);
        KGConnectionPathKind kind;
        std::vector<std::string> endpoints;
        if (InterfaceNaming::isCableBridge(interface.name) && isLinkLocalIPv4(interface.ip)) {
            kind = KGConnectionPathKind::thunderbolt;
            endpoints = {receiver.thunderboltIP};
            endpoints.insert(endpoints.end(), linkLocal.begin(), linkLocal.end());
        } else if (isDirectLinkInterface(interface.name, interface.ip)) {
            kind = KGConnectionPathKind::usb;
            endpoints = {receiver.usbIP};
            endpoints.insert(endpoints.end(), linkLocal.begin(), linkLocal.end());
        } else if (privateAddress &&
                   (hardware == KGConnectionPathKind::wifi || hardware == KGConnectionPathKind::ethernet ||
                    InterfaceNaming::isEthernetStyle(interface.name))) {
            kind = hardware == KGConnectionPathKind::wifi ? KGConnectionPathKind::wifi
                                                          : KGConnectionPathKind::ethernet;
            endpoints = {kind == KGConnectionPathKind::wifi ? receiver.wifiIP : receiver.ethernetIP};
            auto chosen = privateEndpoints(receiverAddresses, interface.ip);
            endpoints.insert(endpoints.end(), chosen.begin(), chosen.end());
        } else {
            continue;
        }
        for (const auto& endpoint : uniqueIPv4Addresses(endpoints)) {
            if (endpoint == interface.ip) continue;
            const std::string key =
                std::string(rawValue(kind)) + "|" + interface.name + "|" + interface.ip + "|" + endpoint;
            if (!seen.insert(key).second) continue;
            out.push_back({kind, interface.name, interface.ip, endpoint});
        }
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const KGConnectionCandidate& a, const KGConnectionCandidate& b) {
                         if (a.kind != b.kind) return a.kind < b.kind;
                         if (a.localInterfaceName != b.localInterfaceName)
                             return a.localInterfaceName < b.localInterfaceName;
                         return a.receiverIP < b.receiverIP;
                     });
    return out;
}

std::optional<KGConnectionMeasurement>
selectBestMeasurement(const std::vector<KGConnectionMeasurement>& measurements,
                      KGConnectionPathPreference preference) {
    std::vector<KGConnectionMeasurement> allowed;
    for (const auto& measurement : measurements)
        if (KGConnectionPathPreferences::allows(preference, measurement.candidate.kind))
            allowed.push_back(measurement);
    if (allowed.empty()) return std::nullopt;
    double best = allowed.front().throughputGbps;
    for (const auto& measurement : allowed)
        best = std::max(best, measurement.throughputGbps);
    const double threshold = best * 0.9;
    std::vector<KGConnectionMeasurement> close;
    for (const auto& measurement : allowed)
        if (measurement.throughputGbps >= threshold) close.push_back(measurement);
    std::stable_sort(close.begin(), close.end(),
                     [](const KGConnectionMeasurement& a, const KGConnectionMeasurement& b) {
                         const double gap = a.connectLatencyMilliseconds - b.connectLatencyMilliseconds;
                         if (std::abs(gap) > 0.25) return gap < 0;
                         if (a.candidate.kind == b.candidate.kind) return a.throughputGbps > b.throughputGbps;
                         return a.candidate.kind < b.candidate.kind;
                     });
    return close.front();
}

namespace {

uint64_t monotonicNanos() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1'000'000'000ULL + static_cast<uint64_t>(now.tv_nsec);
}

KGConnectionProbeError socketFailure(const char* step, int error) {
    return {KGConnectionProbeError::Kind::socketFailure, std::string(step) + ": " + std::strerror(error)};
}

KGConnectionProbeError unavailable() {
    return {KGConnectionProbeError::Kind::socketFailure, "socket became unavailable"};
}

KGConnectionProbeError timedOut() {
    return {KGConnectionProbeError::Kind::timeout, {}};
}

// Closes the descriptor on every way out.
struct Socket {
    int fd = -1;
    ~Socket() {
        if (fd >= 0) ::close(fd);
    }
};

std::optional<sockaddr_in> socketAddress(const std::string& ip, uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (::inet_pton(AF_INET, ip.c_str(), &address.sin_addr) != 1) return std::nullopt;
    return address;
}

std::optional<KGConnectionProbeError> waitForSocket(int fd, short events, double timeoutSeconds) {
    const double milliseconds = std::clamp(timeoutSeconds * 1000.0, 1.0, 2147483647.0);
    pollfd entry{fd, events, 0};
    while (true) {
        const int ready = ::poll(&entry, 1, static_cast<int>(milliseconds));
        if (ready > 0) {
            if (entry.revents & (POLLERR | POLLHUP | POLLNVAL)) return unavailable();
            return std::nullopt;
        }
        if (ready == 0) return timedOut();
        if (errno != EINTR) return socketFailure("poll", errno);
    }
}

std::optional<KGConnectionProbeError> sendAll(const std::vector<uint8_t>& packet, int fd, uint64_t deadline) {
    size_t position = 0;
    while (position < packet.size()) {
        if (monotonicNanos() >= deadline) return timedOut();
        // MSG_NOSIGNAL: a broken connection fails the send instead of raising SIGPIPE.
        const ssize_t sent = ::send(fd, packet.data() + position, packet.size() - position, MSG_NOSIGNAL);
        if (sent > 0) {
            position += static_cast<size_t>(sent);
        } else if (sent == 0) {
            return socketFailure("send", errno);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            const uint64_t now = monotonicNanos();
            if (now >= deadline) return timedOut();
            const double left = std::max(static_cast<double>(deadline - now) / 1e9, 0.001);
            if (auto error = waitForSocket(fd, POLLOUT, left)) return error;
        } else if (errno != EINTR) {
            return socketFailure("send", errno);
        }
    }
    return std::nullopt;
}

std::vector<uint8_t> fillerPacket(int64_t payloadBytes) {
    const std::vector<uint8_t> payload(static_cast<size_t>(payloadBytes), 0xA5);
    return KGMonitorProtocol::makePacket(KGMonitorPacketType::connectionProbe, payload);
}

} // namespace

KGConnectionProbeResult probe(const KGConnectionCandidate& candidate, uint16_t port, int64_t payloadBytes,
                              double timeoutSeconds) {
    Socket socket{::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)};
    if (socket.fd < 0) return socketFailure("socket", errno);
    const std::string& device = candidate.localInterfaceName;
    if (device.empty() || device.size() >= IF_NAMESIZE || ::if_nametoindex(device.c_str()) == 0)
        return KGConnectionProbeError{KGConnectionProbeError::Kind::interfaceUnavailable, device};
    // Every packet leaves through the candidate's interface, whatever the routes say.
    if (::setsockopt(socket.fd, SOL_SOCKET, SO_BINDTODEVICE, device.c_str(),
                     static_cast<socklen_t>(device.size())) != 0)
        return socketFailure("setsockopt(SO_BINDTODEVICE)", errno);
    auto local = socketAddress(candidate.localIP, 0);
    if (!local)
        return KGConnectionProbeError{KGConnectionProbeError::Kind::invalidAddress, candidate.localIP};
    if (::bind(socket.fd, reinterpret_cast<const sockaddr*>(&*local), sizeof *local) != 0)
        return socketFailure("bind", errno);
    const int flags = ::fcntl(socket.fd, F_GETFL);
    if (flags < 0 || ::fcntl(socket.fd, F_SETFL, flags | O_NONBLOCK) != 0)
        return socketFailure("fcntl", errno);

    auto remote = socketAddress(candidate.receiverIP, port);
    if (!remote)
        return KGConnectionProbeError{KGConnectionProbeError::Kind::invalidAddress, candidate.receiverIP};
    const uint64_t connectStart = monotonicNanos();
    if (::connect(socket.fd, reinterpret_cast<const sockaddr*>(&*remote), sizeof *remote) != 0) {
        if (errno != EINPROGRESS) return socketFailure("connect", errno);
        if (auto error = waitForSocket(socket.fd, POLLOUT, timeoutSeconds)) return *error;
        int pending = 0;
        socklen_t length = sizeof pending;
        if (::getsockopt(socket.fd, SOL_SOCKET, SO_ERROR, &pending, &length) != 0)
            return socketFailure("getsockopt(SO_ERROR)", errno);
        if (pending != 0) return socketFailure("connect", pending);
    }
    const uint64_t connected = monotonicNanos();

    const int64_t chunk = std::clamp<int64_t>(payloadBytes, 1, kProbeChunkBytes);
    const std::vector<uint8_t> full = fillerPacket(chunk);
    const uint64_t sendStart = monotonicNanos();
    const uint64_t deadline = sendStart + static_cast<uint64_t>(std::max(timeoutSeconds, 0.0) * 1e9);
    int64_t sent = 0;
    while (sent < payloadBytes) {
        const int64_t remaining = payloadBytes - sent;
        const int64_t size = std::min(remaining, chunk);
        auto error = size == chunk ? sendAll(full, socket.fd, deadline)
                                   : sendAll(fillerPacket(size), socket.fd, deadline);
        if (error) return *error;
        sent += size;
    }
    const double seconds = std::max(static_cast<double>(monotonicNanos() - sendStart) / 1e9, 0.000001);
    return KGConnectionMeasurement{candidate,
                                   static_cast<double>(std::max<int64_t>(sent, 0)) * 8.0 / 1e9 / seconds,
                                   static_cast<double>(connected - connectStart) / 1e6};
}

} // namespace KGConnectionDiagnostics

} // namespace lumivane
