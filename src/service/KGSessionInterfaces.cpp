#include "service/KGSessionInterfaces.h"

#include "support/KGLocalizationStore.h"

#include <algorithm>
#include <set>

namespace lumivane::KGSessionInterfaces {

std::vector<KGTransportKind> availableTransportKinds(bool networkLinkEnabled) {
    std::vector<KGTransportKind> out;
    for (KGTransportKind kind : allCases<KGTransportKind>())
        if (kind == KGTransportKind::thunderboltBridge || networkLinkEnabled) out.push_back(kind);
    return out;
}

std::vector<KGLocalLinkInterface> availableInterfaces(const std::vector<KGLocalLinkInterface>& interfaces,
                                                      KGTransportKind kind) {
    std::vector<KGLocalLinkInterface> out;
    std::copy_if(interfaces.begin(), interfaces.end(), std::back_inserter(out),
                 [&](const KGLocalLinkInterface& interface) { return interface.transportKind == kind; });
    return out;
}

bool lacksLocalInterface(KGTransportKind kind, const std::vector<KGLocalLinkInterface>& interfaces,
                         const std::function<bool()>& hasCableBridgeIPv6,
                         const std::function<bool()>& hasDirectCable) {
    if (!availableInterfaces(interfaces, kind).empty()) return false;
    if (kind == KGTransportKind::thunderboltBridge) return !(hasCableBridgeIPv6 && hasCableBridgeIPv6());
    return !(hasDirectCable && hasDirectCable());
}

std::optional<KGLocalLinkInterface>
suggestedInterfaceForNewSession(KGTransportKind kind, const std::vector<KGLocalLinkInterface>& interfaces,
                                const std::vector<SessionLink>& sessions) {
    auto available = availableInterfaces(interfaces, kind);
    if (available.empty()) return std::nullopt;
    // The interface of the default route is where this computer's network is.
    std::stable_partition(available.begin(), available.end(),
                          [](const KGLocalLinkInterface& interface) { return interface.holdsDefaultRoute; });
    std::set<std::string> used;
    for (const auto& session : sessions)
        if (session.transportKind == kind && !session.localInterfaceIP.empty())
            used.insert(session.localInterfaceIP);
    for (const auto& interface : available)
        if (!used.count(interface.ip)) return interface;
    return available.front();
}

namespace {
std::string fallbackAddress(KGTransportKind kind, const std::vector<KGLocalLinkInterface>& interfaces,
                            const std::vector<SessionLink>& sessions) {
    if (auto suggested = suggestedInterfaceForNewSession(kind, interfaces, sessions)) return suggested->ip;
    const auto available = availableInterfaces(interfaces, kind);
    return available.empty() ? std::string() : available.front().ip;
}
} // namespace

std::vector<std::optional<std::string>>
normalizedSessionInterfaces(const std::vector<KGLocalLinkInterface>& interfaces,
                            std::vector<SessionLink> sessions) {
    std::vector<std::optional<std::string>> out;
    for (auto& session : sessions) {
        const auto available = availableInterfaces(interfaces, session.transportKind);
        const std::string fallback = fallbackAddress(session.transportKind, interfaces, sessions);
        const bool offered =
            !session.localInterfaceIP.empty() &&
            std::any_of(available.begin(), available.end(), [&](const KGLocalLinkInterface& interface) {
                return interface.ip == session.localInterfaceIP;
            });
        if (offered) {
            out.push_back(std::nullopt);
        } else {
            session.localInterfaceIP = fallback;
            out.push_back(fallback);
        }
    }
    return out;
}

std::string localInterfaceAfterTransportChange(size_t index,
                                               const std::vector<KGLocalLinkInterface>& interfaces,
                                               const std::vector<SessionLink>& sessions) {
    if (index >= sessions.size()) return {};
    return fallbackAddress(sessions[index].transportKind, interfaces, sessions);
}

std::optional<std::string> receiverIPAfterTransportChange(KGTransportKind kind,
                                                          const std::string& selectedReceiverID,
                                                          const std::vector<KGDiscoveredReceiver>& receivers,
                                                          const std::function<bool()>& hasDirectCable) {
    for (const auto& receiver : receivers)
        if (receiver.matchesPersistedIdentity(selectedReceiverID))
            return receiver.ip(kind, "", hasDirectCable);
    return std::nullopt;
}

namespace {
std::string describe(const KGLocalLinkInterface& interface, KGDisplaySenderLanguage language) {
    return interface.name + " · " + interface.ip + " · " + title(interface.transportKind, language);
}
} // namespace

std::string interfaceDisplayText(const std::string& ip, const std::vector<KGLocalLinkInterface>& interfaces,
                                 KGDisplaySenderLanguage language) {
    for (const auto& interface : interfaces)
        if (interface.ip == ip) return describe(interface, language);
    return ip;
}

std::string localInterfaceSummaryText(const std::vector<KGLocalLinkInterface>& interfaces,
                                      KGDisplaySenderLanguage language) {
    if (interfaces.empty())
        return KGLocalizationStore::shared().string("sender.option.not_detected", language);
    std::string out;
    for (const auto& interface : interfaces) {
        if (!out.empty()) out += "   ";
        out += describe(interface, language);
    }
    return out;
}

} // namespace lumivane::KGSessionInterfaces
