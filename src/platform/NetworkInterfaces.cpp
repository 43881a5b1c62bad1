#include "platform/NetworkInterfaces.h"

#include "platform/NetAddress.h"
#include "platform/PlatformBackends.h"
#include "platform/ReplaceableShared.h"

#include <netdb.h>

#include <cstring>

namespace lumivane {

namespace {
ReplaceableShared<NetworkInterfaces>& instance() {
    static ReplaceableShared<NetworkInterfaces> shared(
        [] { return makeInstalledBackend(&PlatformBackends::networkInterfaces, "NetworkInterfaces"); });
    return shared;
}
} // namespace

InterfaceAddress InterfaceAddress::make(std::string name, std::string_view literal, unsigned flags) {
    InterfaceAddress entry;
    entry.name = std::move(name);
    entry.flags = flags;
    if (auto parsed = NetAddress::parse(literal)) {
        std::memcpy(&entry.address, &parsed->storage, sizeof entry.address);
        entry.addressLength = parsed->length;
    }
    return entry;
}

std::optional<std::string> numericHost(const sockaddr* address, socklen_t length) {
    char host[1025];
    if (::getnameinfo(address, length, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0)
        return std::nullopt;
    return std::string(host);
}

std::shared_ptr<NetworkInterfaces> NetworkInterfaces::current() {
    return instance().get();
}

std::shared_ptr<NetworkInterfaces>
NetworkInterfaces::setCurrent(std::shared_ptr<NetworkInterfaces> interfaces) {
    return instance().replace(std::move(interfaces));
}

} // namespace lumivane
