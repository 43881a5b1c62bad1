#include "service/KGDiscoveredReceiver.h"

#include "platform/NetworkInterfaces.h"
#include "service/KGConnectionDiagnostics.h"
#include "service/ServiceText.h"

#include <QCollator>
#include <QLocale>
#include <QString>

#include <netinet/in.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace lumivane {

namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

std::string lower(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLower().toStdString();
}

// Dot-separated pieces without the empty ones.
std::vector<std::string_view> pieces(std::string_view text, char separator) {
    std::vector<std::string_view> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

QCollator nameCollator() {
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

std::string KGDiscoveredReceiver::stableIdentity() const {
    return receiverID.empty() ? "service:" + serviceName : "receiver:" + receiverID;
}

bool KGDiscoveredReceiver::matchesPersistedIdentity(std::string_view stored) const {
    const std::string key = QString::fromUtf8(stored.data(), static_cast<qsizetype>(stored.size()))
                                .trimmed()
                                .toLower()
                                .toStdString();
    if (key.empty()) return false;
    const std::string service = lower(serviceName);
    for (const std::string& candidate : {lower(stableIdentity()), lower(serviceName + "|" + preferredIP),
                                         lower(receiverID), service, "service:" + service})
        if (key == candidate) return true;
    auto parts = pieces(key, '|');
    return !parts.empty() && parts.front() == service;
}

std::string KGDiscoveredReceiver::ip(KGTransportKind transport, std::string_view localInterfaceIP,
                                     const std::function<bool()>& hasDirectCable) const {
    if (transport == KGTransportKind::thunderboltBridge) return bridgeAddress();
    if (!usbIP.empty()) {
        if (startsWith(localInterfaceIP, "169.254.")) return usbIP;
        if (localInterfaceIP.empty() &&
            (hasDirectCable ? hasDirectCable() : KGConnectionDiagnostics::hasDirectCableNow()))
            return usbIP;
    }
    auto isCableAddress = [&](const std::string& candidate) {
        for (const std::string* cable : {&thunderboltIP, &thunderboltIPv6, &usbIP})
            if (!cable->empty() && *cable == candidate) return true;
        return false;
    };
    std::vector<const std::string*> candidates{&networkIP, &ethernetIP, &wifiIP, &preferredIP};
    for (const auto& resolved : resolvedIPv4Addresses)
        candidates.push_back(&resolved);
    for (const std::string* candidate : candidates)
        if (!candidate->empty() && !isCableAddress(*candidate)) return *candidate;
    return {};
}

std::string KGDiscoveredReceiver::bridgeAddress() const {
    if (!thunderboltIP.empty()) return thunderboltIP;
    if (startsWith(preferredIP, "169.254.") && preferredIP != usbIP) return preferredIP;
    return thunderboltIPv6;
}

std::optional<std::string> KGDiscoveredReceiver::shortHostName() const {
    if (!hostName || hostName->empty()) return std::nullopt;
    std::string_view host = *hostName;
    if (host.back() == '.') host.remove_suffix(1);
    auto parts = pieces(host, '.');
    if (parts.empty()) return std::nullopt;
    return std::string(parts.front());
}

std::string KGDiscoveredReceiver::displayText() const {
    std::vector<std::pair<std::string_view, std::string>> labelled;
    auto collect = [&](std::string_view label, const std::string& address) {
        if (address.empty()) return;
        for (const auto& [existing, value] : labelled)
            if (value == address) return;
        labelled.emplace_back(label, address);
    };
    collect("TB", thunderboltIP);
    if (thunderboltIP.empty()) collect("TB", thunderboltIPv6);
    collect("USB", usbIP);
    collect("ETH", ethernetIP);
    collect("Wi-Fi", wifiIP);
    collect("NET", networkIP);

    std::string addresses;
    if (labelled.size() == 1) {
        addresses = labelled.front().second;
    } else if (labelled.empty()) {
        addresses = preferredIP;
    } else {
        for (const auto& [label, address] : labelled) {
            if (!addresses.empty()) addresses += " · ";
            addresses += std::string(label) + " " + address;
        }
    }
    std::string text = addresses;
    if (auto host = shortHostName()) text = *host + " (" + addresses + ")";
    if (!panelSummary.empty()) text += " · " + panelSummary;
    return text;
}

namespace KGReceiverRecords {

std::string txtText(const std::map<std::string, std::vector<uint8_t>>& txt, const std::string& key) {
    auto it = txt.find(key);
    if (it == txt.end() || it->second.empty()) return {};
    return QString::fromUtf8(reinterpret_cast<const char*>(it->second.data()),
                             static_cast<qsizetype>(it->second.size()))
        .toStdString();
}

std::string panelSummary(const std::string& panel, const std::string& width, const std::string& height) {
    const std::string p = replaceAll(panel, " x ", " × ");
    if (!p.empty() && !width.empty() && !height.empty()) return p + " (" + width + " × " + height + ")";
    if (!p.empty()) return p;
    if (!width.empty() && !height.empty()) return width + " × " + height;
    return {};
}

std::optional<KGPanelSize> panelSize(std::string_view width, std::string_view height) {
    auto side = [](std::string_view text) -> std::optional<int> {
        if (text.empty() || text.size() > 5) return std::nullopt;
        int value = 0;
        for (char c : text) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + (c - '0');
        }
        if (value < 1 || value > kLargestPanelSide) return std::nullopt;
        return value;
    };
    const auto w = side(width);
    const auto h = side(height);
    if (!w || !h) return std::nullopt;
    return KGPanelSize{*w, *h};
}

std::vector<std::string> resolvedAddresses(const std::vector<std::vector<uint8_t>>& blocks, int family) {
    std::set<std::string> out;
    for (const auto& block : blocks) {
        if (block.size() < 16) continue;
        sockaddr_storage storage{};
        std::memcpy(&storage, block.data(), std::min(block.size(), sizeof storage));
        if (storage.ss_family != family) continue;
        // Linux socket addresses carry no length byte; the family's own size stands in for it.
        const size_t own = family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
        const auto length = static_cast<socklen_t>(std::min(own, block.size()));
        if (auto host = numericHost(reinterpret_cast<const sockaddr*>(&storage), length)) out.insert(*host);
    }
    return {out.begin(), out.end()};
}

std::optional<KGDiscoveredReceiver> make(const KGReceiverAdvertisement& advertisement,
                                         const std::function<std::vector<std::string>()>& cableBridges) {
    auto text = [&](const char* key) { return txtText(advertisement.txt, key); };
    KGDiscoveredReceiver record;
    record.resolvedIPv4Addresses = advertisement.resolvedIPv4;
    for (const std::string& candidate : {text("ip"), text("tbIP"), text("usbIP"), text("netIP")})
        if (!candidate.empty()) {
            record.preferredIP = candidate;
            break;
        }
    if (record.preferredIP.empty() && !record.resolvedIPv4Addresses.empty())
        record.preferredIP = record.resolvedIPv4Addresses.front();

    const std::string advertisedIPv6 = text("tbIP6");
    if (!advertisedIPv6.empty()) {
        const auto bridges = cableBridges ? cableBridges() : std::vector<std::string>{};
        record.thunderboltIPv6 =
            KGConnectionDiagnostics::scopedBridgeIPv6(advertisedIPv6, advertisement.resolvedIPv6, bridges);
        record.seenOnCableBridge =
            KGConnectionDiagnostics::seenOnCableBridge(advertisedIPv6, advertisement.resolvedIPv6, bridges);
    }
    if (record.preferredIP.empty() && record.thunderboltIPv6.empty()) return std::nullopt;

    record.serviceName = advertisement.serviceName;
    record.hostName = advertisement.hostName;
    record.receiverName = text("name").empty() ? advertisement.serviceName : text("name");
    record.receiverID = canonicalUUID(text("receiverID"));
    record.thunderboltIP = text("tbIP");
    record.usbIP = text("usbIP");
    record.networkIP = text("netIP");
    record.ethernetIP = text("ethernetIP");
    record.wifiIP = text("wifiIP");
    record.panelSummary = panelSummary(text("panel"), text("panelWidth"), text("panelHeight"));
    record.panelSize = panelSize(text("panelWidth"), text("panelHeight"));
    record.version = text("version");
    record.supportsHEVCDecode = text("supportsHEVCDecode") == "1";
    record.receiverModel = text("model");
    record.receiverOS = text("os");
    if (!KGConnectionDiagnostics::isScopedBridgeIPv6(record.thunderboltIPv6)) record.thunderboltIPv6.clear();
    return record;
}

std::optional<size_t> indexOfSame(const std::vector<KGDiscoveredReceiver>& receivers,
                                  const KGDiscoveredReceiver& record) {
    auto same = std::find_if(receivers.begin(), receivers.end(), [&](const KGDiscoveredReceiver& existing) {
        if (!existing.receiverID.empty() && !record.receiverID.empty())
            return existing.receiverID == record.receiverID;
        return existing.serviceName == record.serviceName;
    });
    if (same == receivers.end()) return std::nullopt;
    return static_cast<size_t>(same - receivers.begin());
}

void upsert(std::vector<KGDiscoveredReceiver>& receivers, KGDiscoveredReceiver record) {
    if (auto same = indexOfSame(receivers, record)) {
        KGDiscoveredReceiver& existing = receivers[*same];
        if (existing.receiverName == record.receiverName && existing.preferredIP == record.preferredIP) {
            existing = std::move(record);
            return;
        }
        receivers.erase(receivers.begin() + static_cast<std::ptrdiff_t>(*same));
    }
    // Where sort() puts an appended record: after every name that collates before it, among the
    // names that collate the same after the others unless its own name is already there, and in
    // its own name's run after the addresses that are not greater than its.
    const QCollator collator = nameCollator();
    const QString folded = QString::fromStdString(record.receiverName).toCaseFolded();
    auto collate = [&](const KGDiscoveredReceiver& other) {
        return collator.compare(QString::fromStdString(other.receiverName).toCaseFolded(), folded);
    };
    auto first = std::partition_point(receivers.begin(), receivers.end(),
                                      [&](const KGDiscoveredReceiver& other) { return collate(other) < 0; });
    auto last = std::partition_point(first, receivers.end(),
                                     [&](const KGDiscoveredReceiver& other) { return collate(other) == 0; });
    auto run = std::find_if(first, last, [&](const KGDiscoveredReceiver& other) {
        return other.receiverName == record.receiverName;
    });
    auto at = last;
    if (run != last) {
        auto runEnd = std::find_if(run, last, [&](const KGDiscoveredReceiver& other) {
            return other.receiverName != record.receiverName;
        });
        at = std::upper_bound(
            run, runEnd, record.preferredIP,
            [](const std::string& ip, const KGDiscoveredReceiver& other) { return ip < other.preferredIP; });
    }
    receivers.insert(at, std::move(record));
}

void sort(std::vector<KGDiscoveredReceiver>& receivers) {
    const QCollator collator = nameCollator();
    struct Key {
        QString folded;
        size_t firstAppearance; // of this exact name in the list before sorting
    };
    std::map<std::string, Key> keys;
    for (size_t i = 0; i < receivers.size(); ++i) {
        const auto& name = receivers[i].receiverName;
        if (!keys.count(name)) keys.emplace(name, Key{QString::fromStdString(name).toCaseFolded(), i});
    }
    std::stable_sort(receivers.begin(), receivers.end(), [&](const auto& a, const auto& b) {
        const Key& keyA = keys.at(a.receiverName);
        const Key& keyB = keys.at(b.receiverName);
        if (const int order = collator.compare(keyA.folded, keyB.folded); order != 0) return order < 0;
        if (keyA.firstAppearance != keyB.firstAppearance) return keyA.firstAppearance < keyB.firstAppearance;
        return a.preferredIP < b.preferredIP;
    });
}

} // namespace KGReceiverRecords

} // namespace lumivane
