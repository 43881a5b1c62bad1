#include "platform/linux/KernelLinkTable.h"

#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>

namespace lumivane::KernelLinkTable {

namespace {

// Large enough for one part of any dump the kernel sends.
constexpr size_t kReceiveBuffer = 64 * 1024;

// Sends one dump request (`type` with `body`) and hands each answer to `each`. False when the
// socket, the request or an answer fails, or the kernel does not finish within a second.
template <typename Body>
bool dump(uint16_t type, const Body& body, const std::function<void(const nlmsghdr&)>& each) {
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return false;
    const timeval patience{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    struct {
        nlmsghdr header;
        Body body;
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(Body));
    request.header.nlmsg_type = type;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    request.body = body;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof kernel) < 0) {
        ::close(fd);
        return false;
    }
    std::vector<char> buffer(kReceiveBuffer);
    bool ok = false;
    for (bool done = false; !done;) {
        sockaddr_nl sender{};
        iovec io{buffer.data(), buffer.size()};
        msghdr message{};
        message.msg_name = &sender;
        message.msg_namelen = sizeof sender;
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        const ssize_t n = ::recvmsg(fd, &message, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || (message.msg_flags & MSG_TRUNC)) break;
        if (sender.nl_pid != 0) continue; // only the kernel answers
        int remaining = static_cast<int>(n);
        for (auto* header = reinterpret_cast<const nlmsghdr*>(buffer.data()); NLMSG_OK(header, remaining);
             header = NLMSG_NEXT(header, remaining)) {
            if (header->nlmsg_seq != request.header.nlmsg_seq) continue;
            if (header->nlmsg_type == NLMSG_DONE) {
                ok = true;
                done = true;
                break;
            }
            if (header->nlmsg_type == NLMSG_ERROR) {
                done = true;
                break;
            }
            each(*header);
        }
    }
    ::close(fd);
    return ok;
}

// Calls `each` with every attribute in [first, first + length).
void forEachAttribute(const rtattr* first, int length, const std::function<void(const rtattr&)>& each) {
    for (const rtattr* attribute = first; RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length))
        each(*attribute);
}

std::string text(const rtattr& attribute) {
    const auto* data = static_cast<const char*>(RTA_DATA(&attribute));
    return std::string(data, ::strnlen(data, RTA_PAYLOAD(&attribute)));
}

template <typename T> T number(const rtattr& attribute) {
    T value{};
    if (RTA_PAYLOAD(&attribute) >= sizeof value) std::memcpy(&value, RTA_DATA(&attribute), sizeof value);
    return value;
}

int attributeType(const rtattr& attribute) {
    return attribute.rta_type & NLA_TYPE_MASK;
}

} // namespace

std::optional<std::vector<Link>> links() {
    std::vector<Link> out;
    ifinfomsg request{};
    request.ifi_family = AF_UNSPEC;
    const bool ok = dump(RTM_GETLINK, request, [&](const nlmsghdr& header) {
        if (header.nlmsg_type != RTM_NEWLINK || header.nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg))) return;
        const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(&header));
        Link link;
        link.index = info->ifi_index;
        forEachAttribute(
            IFLA_RTA(info), static_cast<int>(IFLA_PAYLOAD(&header)), [&](const rtattr& attribute) {
                switch (attributeType(attribute)) {
                case IFLA_IFNAME:
                    link.name = text(attribute);
                    break;
                case IFLA_MASTER:
                    link.master = static_cast<int>(number<uint32_t>(attribute));
                    break;
                case IFLA_LINKINFO:
                    forEachAttribute(static_cast<const rtattr*>(RTA_DATA(&attribute)),
                                     static_cast<int>(RTA_PAYLOAD(&attribute)), [&](const rtattr& inner) {
                                         if (attributeType(inner) == IFLA_INFO_KIND) link.kind = text(inner);
                                     });
                    break;
                default:
                    break;
                }
            });
        if (!link.name.empty()) out.push_back(std::move(link));
    });
    if (!ok) return std::nullopt;
    return out;
}

std::vector<int> defaultRouteLinks() {
    // Each default route's metric and the links its next hops leave through.
    std::multimap<uint32_t, int> byMetric;
    rtmsg request{};
    request.rtm_family = AF_INET;
    dump(RTM_GETROUTE, request, [&](const nlmsghdr& header) {
        if (header.nlmsg_type != RTM_NEWROUTE || header.nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg))) return;
        const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(&header));
        if (route->rtm_family != AF_INET || route->rtm_dst_len != 0 || route->rtm_type != RTN_UNICAST ||
            (route->rtm_flags & RTNH_F_DEAD))
            return;
        uint32_t table = route->rtm_table;
        uint32_t metric = 0;
        std::vector<int> hops;
        forEachAttribute(
            RTM_RTA(route), static_cast<int>(RTM_PAYLOAD(&header)), [&](const rtattr& attribute) {
                switch (attributeType(attribute)) {
                case RTA_TABLE:
                    table = number<uint32_t>(attribute);
                    break;
                case RTA_PRIORITY:
                    metric = number<uint32_t>(attribute);
                    break;
                case RTA_OIF:
                    hops.push_back(static_cast<int>(number<uint32_t>(attribute)));
                    break;
                case RTA_MULTIPATH: {
                    auto length = static_cast<int>(RTA_PAYLOAD(&attribute));
                    for (const auto* hop = static_cast<const rtnexthop*>(RTA_DATA(&attribute));
                         RTNH_OK(hop, length); length -= RTNH_ALIGN(hop->rtnh_len), hop = RTNH_NEXT(hop))
                        if (!(hop->rtnh_flags & RTNH_F_DEAD)) hops.push_back(hop->rtnh_ifindex);
                    break;
                }
                default:
                    break;
                }
            });
        if (table != RT_TABLE_MAIN) return;
        for (int hop : hops)
            if (hop > 0) byMetric.emplace(metric, hop);
    });
    std::vector<int> out;
    if (byMetric.empty()) return out;
    const auto [first, last] = byMetric.equal_range(byMetric.begin()->first);
    for (auto entry = first; entry != last; ++entry)
        if (std::find(out.begin(), out.end(), entry->second) == out.end()) out.push_back(entry->second);
    return out;
}

} // namespace lumivane::KernelLinkTable
