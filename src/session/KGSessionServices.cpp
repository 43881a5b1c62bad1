#include "session/KGSessionServices.h"

#include "platform/InterfaceNaming.h"
#include "platform/ReplaceableShared.h"
#include "support/QELLog.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>

namespace lumivane {

std::optional<KGSessionReceiverInfo> sessionReceiver(const std::vector<KGSessionReceiverInfo>& receivers,
                                                     const std::string& selectedReceiverID,
                                                     const std::string& receiverIP) {
    for (const auto& receiver : receivers) {
        if ((receiver.matchesPersistedIdentity && receiver.matchesPersistedIdentity(selectedReceiverID)) ||
            receiverIP == receiver.preferredIP || receiverIP == receiver.thunderboltIP ||
            receiverIP == receiver.thunderboltIPv6 || receiverIP == receiver.networkIP)
            return receiver;
    }
    return std::nullopt;
}

std::vector<KGSessionIPv4Interface> KGSessionServices::currentIPv4Interfaces() const {
    std::vector<KGSessionIPv4Interface> interfaces;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return interfaces;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        if (!(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK)) continue;
        char host[NI_MAXHOST] = {};
        if (getnameinfo(entry->ifa_addr, sizeof(sockaddr_in), host, sizeof(host), nullptr, 0,
                        NI_NUMERICHOST) != 0)
            continue;
        interfaces.push_back({entry->ifa_name, host});
    }
    freeifaddrs(list);
    return interfaces;
}

std::optional<std::string>
KGSessionServices::interfaceName(const std::string& localIP,
                                 const std::vector<KGSessionIPv4Interface>& interfaces) const {
    if (localIP.empty()) return std::nullopt;
    for (const auto& interface : interfaces)
        if (interface.address == localIP) return interface.name;
    return std::nullopt;
}

std::string
KGSessionServices::scopedReceiverHost(const std::string& receiverIP, const std::string& localIP,
                                      const std::vector<KGSessionIPv4Interface>& interfaces) const {
    if (!receiverIP.starts_with("169.254.") || receiverIP.find('%') != std::string::npos) return receiverIP;
    auto name = interfaceName(localIP, interfaces);
    if (!name || !InterfaceNaming::isCableBridge(*name)) return receiverIP;
    return receiverIP + "%" + *name;
}

std::optional<std::string> KGSessionServices::ipv6Scope(const std::string& address) const {
    const auto percent = address.find('%');
    if (percent == std::string::npos || percent + 1 >= address.size()) return std::nullopt;
    return address.substr(percent + 1);
}

bool KGSessionServices::isScopedBridgeIPv6(const std::string& address) const {
    auto zone = ipv6Scope(address);
    if (!zone || !InterfaceNaming::isCableBridge(*zone)) return false;
    const std::string bare = address.substr(0, address.find('%'));
    in6_addr parsed{};
    if (inet_pton(AF_INET6, bare.c_str(), &parsed) != 1) return false;
    return IN6_IS_ADDR_LINKLOCAL(&parsed);
}

void KGSessionServices::suspendAutomaticReconnect(const std::string& reason) {
    KGLog::connection().log("[automation] " + logSafeField(reason) + "; automatic reconnect suspended");
}

namespace {
ReplaceableShared<KGSessionServices>& sharedServices() {
    static ReplaceableShared<KGSessionServices> instance(
        [] { return std::make_shared<KGSessionServices>(); });
    return instance;
}
} // namespace

std::shared_ptr<KGSessionServices> KGSessionServices::shared() {
    return sharedServices().get();
}

void KGSessionServices::setShared(std::shared_ptr<KGSessionServices> services) {
    sharedServices().replace(std::move(services));
}

} // namespace lumivane
