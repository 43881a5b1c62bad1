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
// "5120 × 2880" from the advertised size, or the panel text as it stands when there is none.
std::string friendlyDetail(const std::optional<KGPanelSize>& panelSize, const std::string& panelSummary);
bool isQEL(const std::string& receiverName, const std::string& serviceName);

} // namespace QELReceiverNaming

} // namespace lumivane
