#pragma once
#include "service/KGDiscoveredReceiver.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lumivane {

// What the windows call a receiver: its advertised names without the receiver app's prefix or a
// ".local" tail, its panel size and whether it runs this product's receiver app. Pure rules.
namespace QELReceiverNaming {

// Shown when no advertised name says anything.
inline constexpr const char* kFallbackName = "Receiver";

// The receiver-app prefixes a name may start with, in the order they are tried.
const std::vector<std::string>& appPrefixes();

std::string stripped(const std::string& name);
std::string friendlyName(const std::string& receiverName, const std::string& serviceName,
                         const std::optional<std::string>& hostName);
// Width and height from the end of a panel text such as "iMac 27 (5120 x 2880)"; none when the
// text does not end with a size, or with one no panel has.
std::optional<KGPanelSize> panelSize(const std::string& panelText);
// The receiver's panel: the advertised width and height where it gives them, else the size at
// the end of its panel text.
std::optional<KGPanelSize> panelSize(const KGDiscoveredReceiver& receiver);
// "5120 × 2880" from the panel size, or the panel text as it stands when there is none.
std::string friendlyDetail(const std::optional<KGPanelSize>& panelSize, const std::string& panelSummary);
bool isQEL(const std::string& receiverName, const std::string& serviceName);

} // namespace QELReceiverNaming

} // namespace lumivane
