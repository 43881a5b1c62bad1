#include "platform/NetAddress.h"

#include <arpa/inet.h>
#include <net/if.h>

#include <algorithm>
#include <cstring>

namespace lumivane {

namespace {

struct Split {
    std::string address;
    std::string zone;
};

std::optional<Split> splitZone(std::string_view text) {
    auto percent = text.find('%');
    if (percent == std::string_view::npos) return Split{std::string(text), {}};
    std::string zone(text.substr(percent + 1));
    if (zone.empty() || zone.size() >= IF_NAMESIZE) return std::nullopt;
    return Split{std::string(text.substr(0, percent)), std::move(zone)};
}

unsigned zoneToIndex(const std::string& zone) {
    if (zone.empty()) return 0;
    if (unsigned index = ::if_nametoindex(zone.c_str())) return index;
    // A numeric zone is an interface index already.
    if (zone.find_first_not_of("0123456789") == std::string::npos && zone.size() < 10) {
        char name[IF_NAMESIZE];
        unsigned index = static_cast<unsigned>(std::stoul(zone));
        if (::if_indextoname(index, name)) return index;
    }
    return 0;
}

} // namespace

void NetAddress::setPort(uint16_t port) {
    if (family() == AF_INET) reinterpret_cast<sockaddr_in*>(&storage)->sin_port = htons(port);
    if (family() == AF_INET6) reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port = htons(port);
}

std::optional<NetAddress> NetAddress::parseIPv4(std::string_view text) {
    auto split = splitZone(text);
    if (!split) return std::nullopt;
    NetAddress result;
    auto* in = reinterpret_cast<sockaddr_in*>(&result.storage);
    in->sin_family = AF_INET;
    if (::inet_pton(AF_INET, split->address.c_str(), &in->sin_addr) != 1) return std::nullopt;
    result.length = sizeof(sockaddr_in);
    result.zone = std::move(split->zone);
    result.zoneIndex = zoneToIndex(result.zone);
    return result;
}

std::optional<NetAddress> NetAddress::parseIPv6(std::string_view text) {
    auto split = splitZone(text);
    if (!split) return std::nullopt;
    NetAddress result;
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&result.storage);
    in6->sin6_family = AF_INET6;
    if (::inet_pton(AF_INET6, split->address.c_str(), &in6->sin6_addr) != 1) return std::nullopt;
    result.length = sizeof(sockaddr_in6);
    result.zone = std::move(split->zone);
    result.zoneIndex = zoneToIndex(result.zone);
    in6->sin6_scope_id = result.zoneIndex;
    return result;
}

std::optional<NetAddress> NetAddress::parse(std::string_view text) {
    if (auto v4 = parseIPv4(text)) return v4;
    return parseIPv6(text);
}

bool NetAddress::isHostName(std::string_view text) {
    if (text.ends_with('.')) text.remove_suffix(1);
    if (text.empty() || text.size() > 253) return false;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t dot = std::min(text.find('.', start), text.size());
        const std::string_view label = text.substr(start, dot - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
        for (char c : label) {
            const bool allowed =
                (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
            if (!allowed) return false;
        }
        start = dot + 1;
    }
    return true;
}

std::optional<NetAddress> NetAddress::fromSockaddr(const sockaddr* address, socklen_t length) {
    if (!address) return std::nullopt;
    NetAddress result;
    if (address->sa_family == AF_INET && length >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
        result.length = sizeof(sockaddr_in);
    } else if (address->sa_family == AF_INET6 && length >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
        result.length = sizeof(sockaddr_in6);
        result.zoneIndex = reinterpret_cast<const sockaddr_in6*>(address)->sin6_scope_id;
        char name[IF_NAMESIZE];
        if (result.zoneIndex != 0 && ::if_indextoname(result.zoneIndex, name)) result.zone = name;
    } else {
        return std::nullopt;
    }
    std::memcpy(&result.storage, address, result.length);
    return result;
}

std::string NetAddress::text() const {
    char buffer[INET6_ADDRSTRLEN] = {};
    if (family() == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&storage)->sin_addr, buffer,
                    sizeof buffer);
    } else if (family() == AF_INET6) {
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_addr, buffer,
                    sizeof buffer);
    }
    std::string result = buffer;
    if (!zone.empty()) result += "%" + zone;
    return result;
}

bool NetAddress::sameHost(const NetAddress& other) const {
    if (family() != other.family()) return false;
    if (family() == AF_INET) {
        return reinterpret_cast<const sockaddr_in*>(&storage)->sin_addr.s_addr ==
               reinterpret_cast<const sockaddr_in*>(&other.storage)->sin_addr.s_addr;
    }
    if (family() != AF_INET6) return false;
    auto* a = reinterpret_cast<const sockaddr_in6*>(&storage);
    auto* b = reinterpret_cast<const sockaddr_in6*>(&other.storage);
    if (std::memcmp(&a->sin6_addr, &b->sin6_addr, sizeof a->sin6_addr) != 0) return false;
    return a->sin6_scope_id == 0 || b->sin6_scope_id == 0 || a->sin6_scope_id == b->sin6_scope_id;
}

} // namespace lumivane
