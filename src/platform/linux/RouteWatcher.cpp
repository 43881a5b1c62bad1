#include "platform/linux/RouteWatcher.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace lumivane {

RouteWatcher::RouteWatcher() {
    fd_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd_ < 0) return;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

RouteWatcher::~RouteWatcher() {
    if (fd_ >= 0) ::close(fd_);
}

bool RouteWatcher::drain() {
    if (fd_ < 0) return false;
    bool relevant = false;
    alignas(nlmsghdr) char buffer[16384];
    for (;;) {
        sockaddr_nl sender{};
        iovec io{buffer, sizeof buffer};
        msghdr message{};
        message.msg_name = &sender;
        message.msg_namelen = sizeof sender;
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        const ssize_t n = ::recvmsg(fd_, &message, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == ENOBUFS) { // overrun: something changed, we lost what
                relevant = true;
                continue;
            }
            return relevant; // EAGAIN: drained
        }
        if (n == 0) return relevant;
        // Only the kernel (port 0) speaks on these groups; anything else is ignored.
        if (sender.nl_pid != 0 || (message.msg_flags & MSG_TRUNC)) {
            relevant = relevant || (message.msg_flags & MSG_TRUNC);
            continue;
        }
        int remaining = static_cast<int>(n);
        for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(header, remaining);
             header = NLMSG_NEXT(header, remaining)) {
            switch (header->nlmsg_type) {
            case RTM_NEWLINK:
            case RTM_DELLINK:
            case RTM_NEWADDR:
            case RTM_DELADDR:
                relevant = true;
                break;
            default:
                break;
            }
        }
    }
}

} // namespace lumivane
