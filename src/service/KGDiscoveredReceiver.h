#pragma once
#include "session/KGTransportKind.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivane {

// A receiver's panel in pixels, as it advertises it.
struct KGPanelSize {
    int width = 0;
    int height = 0;

    bool operator==(const KGPanelSize&) const = default;
};

// One advertised receiver that can be dialled: its identity, its advertised addresses, its panel
// and version. Text fields are empty where the advertisement gives nothing.
struct KGDiscoveredReceiver {
    std::string serviceName;
    std::string receiverName;
    std::string receiverID; // canonical upper-case UUID text, or empty
    std::string preferredIP;
    std::string thunderboltIP;
    std::string thunderboltIPv6; // link-local with the zone of a cable bridge of this machine, or empty
    std::string usbIP;
    std::string networkIP;
    std::string ethernetIP;
    std::string wifiIP;
    std::vector<std::string> resolvedIPv4Addresses; // unique, ascending
    std::string panelSummary;                       // for people and logs; the model reads a size at its end
    std::optional<KGPanelSize> panelSize;           // both advertised as whole numbers of pixels, else none
    std::string version;
    bool supportsHEVCDecode = false;
    std::optional<std::string> hostName;
    std::string receiverModel;
    std::string receiverOS;
    bool seenOnCableBridge = false;

    bool operator==(const KGDiscoveredReceiver&) const = default;

    // "receiver:" + receiverID, else "service:" + serviceName: the key of every per-receiver memory.
    std::string stableIdentity() const;
    std::string id() const { return stableIdentity(); }
    // Whether a stored identity (in any of the forms earlier versions stored) names this receiver.
    bool matchesPersistedIdentity(std::string_view stored) const;
    // The address to dial over a transport. `hasDirectCable` is asked only when the answer needs it;
    // by default it looks at this machine's interfaces now.
    std::string ip(KGTransportKind transport, std::string_view localInterfaceIP = {},
                   const std::function<bool()>& hasDirectCable = {}) const;
    // The address over the cable bridge: the Thunderbolt address, else a link-local preferred
    // address that is not the USB one, else the scoped IPv6 one; empty when there is none.
    std::string bridgeAddress() const;
    std::optional<std::string> shortHostName() const;
    // Host and labelled addresses with the panel, for pickers and the console; no receiver name.
    std::string displayText() const;
};

// What one resolution of an advertisement gave.
struct KGReceiverAdvertisement {
    std::string serviceName;
    std::optional<std::string> hostName;
    std::map<std::string, std::vector<uint8_t>> txt; // key to raw value bytes
    std::vector<std::string> resolvedIPv4;
    std::vector<std::string> resolvedIPv6;
};

// The rules that turn advertisements into the ordered list of receivers.
namespace KGReceiverRecords {

// A TXT value as text: UTF-8 with invalid sequences as U+FFFD, nothing trimmed; "" when missing.
std::string txtText(const std::map<std::string, std::vector<uint8_t>>& txt, const std::string& key);
std::string panelSummary(const std::string& panel, const std::string& width, const std::string& height);
inline constexpr int kLargestPanelSide = 65535;
// The panel size from the advertised width and height texts: plain decimal digits, each from 1 to
// kLargestPanelSide; none when either is missing or anything else.
std::optional<KGPanelSize> panelSize(std::string_view width, std::string_view height);
// The numeric host texts of the socket-address blocks of one family, unique and ascending.
std::vector<std::string> resolvedAddresses(const std::vector<std::vector<uint8_t>>& blocks, int family);

// The record an advertisement gives, or none when it holds no usable address. The cable bridges
// are asked for only when the advertisement carries a Thunderbolt IPv6 address.
std::optional<KGDiscoveredReceiver> make(const KGReceiverAdvertisement& advertisement,
                                         const std::function<std::vector<std::string>()>& cableBridges);

// The first record that names the same receiver (same receiver ID, or the same service name when
// either has no ID), or none.
std::optional<size_t> indexOfSame(const std::vector<KGDiscoveredReceiver>& receivers,
                                  const KGDiscoveredReceiver& record);
// Replaces the record indexOfSame finds or adds one, keeping a sorted list sorted: a record whose
// name and preferredIP did not change stays where it is, any other goes where sort() would put a
// record appended to the list. O(log n) comparisons and one move of the records behind it.
void upsert(std::vector<KGDiscoveredReceiver>& receivers, KGDiscoveredReceiver record);
// Stable order by receiver name under localized case-insensitive comparison. Names that compare
// the same but are not identical keep the order in which each first appears in the list; records
// with identical names sit together, ordered by preferredIP as plain text.
void sort(std::vector<KGDiscoveredReceiver>& receivers);

} // namespace KGReceiverRecords

} // namespace lumivane
