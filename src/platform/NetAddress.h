#pragma once
#include <netinet/in.h>
#include <sys/socket.h>

#include <optional>
#include <string>
#include <string_view>

namespace lumivane {

// An IPv4 or IPv6 literal with an optional "%zone". The zone names the interface the address is
// reached through; for IPv6 it becomes the scope id, for IPv4 the connection binds to that device.
struct NetAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
    std::string zone;       // text after "%", empty when none
    unsigned zoneIndex = 0; // interface index of the zone, 0 when it names no interface here

    int family() const { return storage.ss_family; }
    bool hasZone() const { return !zone.empty(); }
    // A zone that names an interface of this machine (or no zone at all).
    bool zoneResolved() const { return zone.empty() || zoneIndex != 0; }
    void setPort(uint16_t port);
    const sockaddr* sockaddrPtr() const { return reinterpret_cast<const sockaddr*>(&storage); }

    // Literal addresses only; host names give none.
    static std::optional<NetAddress> parseIPv4(std::string_view text);
    static std::optional<NetAddress> parseIPv6(std::string_view text);
    static std::optional<NetAddress> parse(std::string_view text);
    static std::optional<NetAddress> fromSockaddr(const sockaddr* address, socklen_t length);
    // A host name by the DNS rules (dot-separated labels of letters, digits and inner hyphens,
    // at most 63 bytes each and 253 in all, one trailing dot allowed), not resolved.
    static bool isHostName(std::string_view text);
    // What a person may name a receiver by on its own: an address literal or a host name.
    static bool isHostNameOrLiteral(std::string_view text) { return parse(text) || isHostName(text); }

    // The address without port, IPv6 link-local with its zone name.
    std::string text() const;
    // Same family and address bytes (ports are ignored; IPv6 scopes must match when both have one).
    bool sameHost(const NetAddress& other) const;
};

} // namespace lumivane
