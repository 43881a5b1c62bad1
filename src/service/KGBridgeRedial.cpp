#include "service/KGBridgeRedial.h"

#include "platform/InterfaceNaming.h"
#include "platform/NetworkInterfaces.h"
#include "platform/UserDefaults.h"
#include "service/KGConnectionDiagnostics.h"
#include "service/KGDisplaySenderService.h"
#include "service/KGSenderAutomation.h"
#include "service/KGSystemSleepGate.h"
#include "service/QELWakeSignal.h"

#include <arpa/inet.h>
#include <net/if.h>

#include <map>
#include <set>

namespace lumivane {

namespace {
using Level = KGSenderAutomation::AutomationLogLevel;

bool isLinkLocalIPv6(const std::string& text) {
    const std::string address = text.substr(0, text.find('%'));
    in6_addr parsed{};
    if (inet_pton(AF_INET6, address.c_str(), &parsed) != 1) return false;
    return parsed.s6_addr[0] == 0xfe && (parsed.s6_addr[1] & 0xc0) == 0x80;
}

} // namespace

KGBridgeRedial::KGBridgeRedial(KGSenderAutomation& automation) : automation_(automation) {}

KGBridgeRedial::~KGBridgeRedial() = default;

KGBridgeRedial::LinkTable KGBridgeRedial::readLinks() {
    LinkTable table;
    auto addresses = NetworkInterfaces::current()->addresses();
    if (!addresses) return table;
    for (const auto& entry : *addresses) {
        auto& link = table[entry.name];
        link.active = link.active || ((entry.flags & IFF_UP) && (entry.flags & IFF_RUNNING));
        if (!entry.hasAddress()) continue;
        auto host = numericHost(reinterpret_cast<const sockaddr*>(&entry.address), entry.addressLength);
        if (!host) continue;
        if (entry.family() == AF_INET) link.ipv4.insert(*host);
        if (entry.family() == AF_INET6) link.ipv6.insert(*host);
    }
    return table;
}

// The platform's change keys, as the links differ from what was seen before: a link that is now
// active, and the addresses of a cable bridge.
std::vector<std::string> KGBridgeRedial::countedChanges(const LinkTable& before, const LinkTable& now) {
    std::vector<std::string> keys;
    for (const auto& [name, link] : now) {
        auto old = before.find(name);
        const LinkState previous = old == before.end() ? LinkState{} : old->second;
        if (link.active && !previous.active) keys.push_back(name + "/Link");
        if (!InterfaceNaming::isCableBridge(name)) continue;
        if (!link.ipv4.empty() && link.ipv4 != previous.ipv4) keys.push_back(name + "/IPv4");
        if (!link.ipv6.empty() && link.ipv6 != previous.ipv6) keys.push_back(name + "/IPv6");
    }
    return keys;
}

void KGBridgeRedial::linksChanged() {
    LinkTable now = readLinks();
    auto keys = countedChanges(links_, now);
    links_ = std::move(now);
    if (keys.empty()) return;
    std::string reason = "link up: ";
    for (size_t i = 0; i < keys.size(); ++i)
        reason += (i ? ", " : "") + keys[i];
    noteTrigger(reason);
}

void KGBridgeRedial::install() {
    if (subscription_) return;
    links_ = readLinks();
    // Released with this redial, after which no change is reported.
    subscription_ = NetworkInterfaces::current()->observeChanges([this] { linksChanged(); });
    if (!subscription_)
        KGSenderAutomation::NSLog("[automation] cannot watch network links; redial only after a wake",
                                  Level::notice);
}

void KGBridgeRedial::noteTrigger(const std::string& reason) {
    triggeredAt_ = automation_.uptime();
    triggerReason_ = reason;
    lastDialAt_.reset();
    automation_.wake().poke();
}

std::string KGBridgeRedial::rememberable(const std::string& address) {
    std::string head;
    size_t start = 0;
    while (start <= address.size()) {
        size_t end = address.find('%', start);
        std::string piece = address.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!piece.empty()) {
            head = piece;
            break;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (head.starts_with("169.254.")) return head;
    if (isLinkLocalIPv6(head)) return head;
    return {};
}

void KGBridgeRedial::remember(UserDefaults& defaults, const std::string& address,
                              const std::string& identity) {
    const std::string value = rememberable(address);
    if (identity.empty() || value.empty()) return;
    auto table = defaults.stringDictionary(kAddressesKey).value_or(UserDefaults::StringDictionary{});
    auto found = table.find(identity);
    if (found != table.end() && found->second == value) return;
    table[identity] = value;
    defaults.setStringDictionary(kAddressesKey, table);
}

std::string KGBridgeRedial::rememberedAddress(const UserDefaults& defaults, const std::string& identity) {
    if (identity.empty()) return {};
    auto table = defaults.stringDictionary(kAddressesKey);
    if (!table) return {};
    auto found = table->find(identity);
    return found == table->end() ? std::string() : found->second;
}

KGBridgeRedial::Decision KGBridgeRedial::decision(const KGDisplaySenderSession& session,
                                                  const KGDisplaySenderService& service) {
    const double now = automation_.uptime();
    const std::string& identity = session.selectedReceiverID();
    Inputs inputs;

    std::vector<KGConnectionDiagnostics::LocalInterface> bridges;
    for (const auto& interface : KGConnectionDiagnostics::currentIPv4Interfaces())
        if (InterfaceNaming::isLinkLocalCableBridge(interface.name, interface.ip))
            bridges.push_back(interface);
    for (const auto& bridge : bridges)
        if (bridge.ip == session.localInterfaceIP()) inputs.localBridgeIP = bridge.ip;
    if (inputs.localBridgeIP.empty() && !bridges.empty()) inputs.localBridgeIP = bridges.front().ip;

    inputs.rememberedAddress = rememberedAddress(service.defaults(), identity);
    if (triggeredAt_) inputs.secondsSinceTrigger = now - *triggeredAt_;
    inputs.transport = session.transportKind();
    inputs.sessionBusy =
        session.isConnected() || session.isStreaming() || session.qelSecurity().awaitsPairingAnswer();
    inputs.sleeping = automation_.sleepGate().isSleeping();
    if (!identity.empty()) {
        for (const auto& receiver : service.discoveredReceivers())
            if (receiver.matchesPersistedIdentity(identity) && !receiver.bridgeAddress().empty())
                inputs.listedWithBridgeAddress = true;
    }
    if (lastDialAt_) inputs.secondsSinceLastDial = now - *lastDialAt_;
    if (isLinkLocalIPv6(inputs.rememberedAddress) && inputs.secondsSinceTrigger &&
        *inputs.secondsSinceTrigger >= 0 && *inputs.secondsSinceTrigger < kTriggerWindow)
        inputs.cableBridgesIPv6 = KGConnectionDiagnostics::currentCableBridgeIPv6Interfaces();
    inputs.receiverUsesOwnDesktop = session.qelReceiverUsesOwnDesktop();
    return decide(inputs);
}

KGBridgeRedial::Decision KGBridgeRedial::decide(const Inputs& inputs) {
    if (inputs.transport != KGTransportKind::thunderboltBridge) return Decision::noRedial();
    if (inputs.sessionBusy || inputs.sleeping || inputs.receiverUsesOwnDesktop ||
        inputs.listedWithBridgeAddress)
        return Decision::noRedial();
    const auto& trigger = inputs.secondsSinceTrigger;
    if (!trigger || *trigger < 0 || *trigger >= kTriggerWindow) return Decision::noRedial();
    const auto& dial = inputs.secondsSinceLastDial;
    if (dial && *dial >= 0 && *dial < kDialSpacing) return Decision::noRedial();
    if (inputs.rememberedAddress.starts_with("169.254.")) {
        if (inputs.localBridgeIP.starts_with("169.254."))
            return Decision{true, inputs.rememberedAddress, inputs.localBridgeIP};
        return Decision::noRedial();
    }
    const std::string scoped =
        KGConnectionDiagnostics::scopedBridgeIPv6(inputs.rememberedAddress, {}, inputs.cableBridgesIPv6);
    if (!scoped.empty()) return Decision{true, scoped, ""};
    return Decision::noRedial();
}

double KGBridgeRedial::waitCap(double seconds) const {
    if (!triggeredAt_ || !lastDialAt_) return seconds;
    const double now = automation_.uptime();
    const double sinceTrigger = now - *triggeredAt_;
    const double sinceDial = now - *lastDialAt_;
    if (sinceTrigger < 0 || sinceTrigger >= kTriggerWindow) return seconds;
    if (sinceDial < 0 || sinceDial >= kDialSpacing) return seconds;
    if (sinceTrigger + (kDialSpacing - sinceDial) >= kTriggerWindow) return seconds;
    return std::min(seconds, kDialSpacing - sinceDial + 0.01);
}

} // namespace lumivane
