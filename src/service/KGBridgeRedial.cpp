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

// What the link watch last saw of one interface: whether its link is up, and its addresses.
struct LinkState {
    bool active = false;
    std::set<std::string> ipv4;
    std::set<std::string> ipv6;
};
using LinkTable = std::map<std::string, LinkState>;

struct RedialState {
    NetworkInterfaces::Subscription subscription; // none until the links can be watched
    LinkTable links;
    std::optional<double> triggeredAt;
    std::string triggerReason;
    std::optional<double> lastDialAt;
};

RedialState& redial() {
    static RedialState* state = new RedialState(); // lives as long as the process
    return *state;
}

LinkTable readLinks() {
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
std::vector<std::string> countedChanges(const LinkTable& before, const LinkTable& now) {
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

void linksChanged() {
    auto& state = redial();
    LinkTable now = readLinks();
    auto keys = countedChanges(state.links, now);
    state.links = std::move(now);
    if (keys.empty()) return;
    std::string reason = "link up: ";
    for (size_t i = 0; i < keys.size(); ++i)
        reason += (i ? ", " : "") + keys[i];
    KGBridgeRedial::noteTrigger(reason);
}

bool isLinkLocalIPv6(const std::string& text) {
    const std::string address = text.substr(0, text.find('%'));
    in6_addr parsed{};
    if (inet_pton(AF_INET6, address.c_str(), &parsed) != 1) return false;
    return parsed.s6_addr[0] == 0xfe && (parsed.s6_addr[1] & 0xc0) == 0x80;
}

} // namespace

bool KGBridgeRedial::leftSessionConnecting = false;

void KGBridgeRedial::install() {
    auto& state = redial();
    if (state.subscription) return;
    state.links = readLinks();
    state.subscription = NetworkInterfaces::current()->observeChanges([] { linksChanged(); });
    if (!state.subscription)
        KGSenderAutomation::NSLog("[automation] cannot watch network links; redial only after a wake",
                                  Level::notice);
}

void KGBridgeRedial::noteTrigger(const std::string& reason) {
    auto& state = redial();
    state.triggeredAt = QELWakeSignal::automation().uptime();
    state.triggerReason = reason;
    state.lastDialAt.reset();
    QELWakeSignal::automation().poke();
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
    auto& state = redial();
    const double now = QELWakeSignal::automation().uptime();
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
    if (state.triggeredAt) inputs.secondsSinceTrigger = now - *state.triggeredAt;
    inputs.transport = session.transportKind();
    inputs.sessionBusy =
        session.isConnected() || session.isStreaming() || session.qelSecurity().awaitsPairingAnswer();
    inputs.sleeping = KGSystemSleepGate::isSleeping();
    if (!identity.empty()) {
        for (const auto& receiver : service.discoveredReceivers())
            if (receiver.matchesPersistedIdentity(identity) && !receiver.bridgeAddress().empty())
                inputs.listedWithBridgeAddress = true;
    }
    if (state.lastDialAt) inputs.secondsSinceLastDial = now - *state.lastDialAt;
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

double KGBridgeRedial::waitCap(double seconds) {
    auto& state = redial();
    if (!state.triggeredAt || !state.lastDialAt) return seconds;
    const double now = QELWakeSignal::automation().uptime();
    const double sinceTrigger = now - *state.triggeredAt;
    const double sinceDial = now - *state.lastDialAt;
    if (sinceTrigger < 0 || sinceTrigger >= kTriggerWindow) return seconds;
    if (sinceDial < 0 || sinceDial >= kDialSpacing) return seconds;
    if (sinceTrigger + (kDialSpacing - sinceDial) >= kTriggerWindow) return seconds;
    return std::min(seconds, kDialSpacing - sinceDial + 0.01);
}

std::optional<double> KGBridgeRedial::triggeredAt() {
    return redial().triggeredAt;
}

const std::string& KGBridgeRedial::triggerReason() {
    return redial().triggerReason;
}

std::optional<double> KGBridgeRedial::lastDialAt() {
    return redial().lastDialAt;
}

void KGBridgeRedial::setLastDialAt(std::optional<double> value) {
    redial().lastDialAt = value;
}

void KGBridgeRedial::resetForTesting() {
    auto& state = redial();
    state = RedialState{};
    leftSessionConnecting = false;
}

} // namespace lumivane
