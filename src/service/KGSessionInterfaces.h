#pragma once
#include "service/KGDiscoveredReceiver.h"
#include "service/KGLocalLinkInterface.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumivane {

// The rules by which the service keeps each session's transport, local address and receiver
// address in line with the interfaces that exist now. Plain values in and out: the service reads
// its sessions into SessionLink values and writes the answers back.
namespace KGSessionInterfaces {

struct SessionLink {
    KGTransportKind transportKind = KGTransportKind::thunderboltBridge;
    std::string localInterfaceIP;
};

// The cable always; the network only while the "network-link" capability is on.
std::vector<KGTransportKind> availableTransportKinds(bool networkLinkEnabled);
std::vector<KGLocalLinkInterface> availableInterfaces(const std::vector<KGLocalLinkInterface>& interfaces,
                                                      KGTransportKind kind);
// The first interface of the kind that no session of that kind uses yet, else the first one; the
// one holding the default route goes before the others.
std::optional<KGLocalLinkInterface>
suggestedInterfaceForNewSession(KGTransportKind kind, const std::vector<KGLocalLinkInterface>& interfaces,
                                const std::vector<SessionLink>& sessions);
// For each session in order, the local address it must be given, or none where its address is
// still offered. Repairs count for the sessions after them.
std::vector<std::optional<std::string>>
normalizedSessionInterfaces(const std::vector<KGLocalLinkInterface>& interfaces,
                            std::vector<SessionLink> sessions);
// The local address of session `index` after its transport changed to its current kind (its old
// address counts as used, so a second call moves it to the next free interface).
std::string localInterfaceAfterTransportChange(size_t index,
                                               const std::vector<KGLocalLinkInterface>& interfaces,
                                               const std::vector<SessionLink>& sessions);
// The receiver address for the new transport, from the first discovered receiver that the stored
// identity names; none when no receiver matches (the address then stays as it was).
std::optional<std::string> receiverIPAfterTransportChange(KGTransportKind kind,
                                                          const std::string& selectedReceiverID,
                                                          const std::vector<KGDiscoveredReceiver>& receivers,
                                                          const std::function<bool()>& hasDirectCable = {});

// This computer has nothing to dial over `kind` from: no interface of that kind among `interfaces`,
// and for the cable no bridge with a link-local IPv6 address either, for the network no direct
// cable link. The two questions are asked only when they matter.
bool lacksLocalInterface(KGTransportKind kind, const std::vector<KGLocalLinkInterface>& interfaces,
                         const std::function<bool()>& hasCableBridgeIPv6,
                         const std::function<bool()>& hasDirectCable);

// "bridge0 · 169.254.3.4 · Thunderbolt cable" for a local address, else the address unchanged.
std::string interfaceDisplayText(const std::string& ip, const std::vector<KGLocalLinkInterface>& interfaces,
                                 KGDisplaySenderLanguage language);
// Every interface as above, joined by three spaces; the "not detected" text when there is none.
std::string localInterfaceSummaryText(const std::vector<KGLocalLinkInterface>& interfaces,
                                      KGDisplaySenderLanguage language);

} // namespace KGSessionInterfaces

} // namespace lumivane
