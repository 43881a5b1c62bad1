#pragma once
#include "service/KGDiscoveredReceiver.h"

#include <optional>
#include <string>
#include <vector>

namespace lumivane {

// Whether a remote-desktop viewer's window shows the receiver in use: its titles name the
// receiver by its name, host name or one of its addresses.
namespace QELScreenSharingRules {

// The names the receiver goes by, in order, empty ones left out (duplicates stay).
std::vector<std::string> names(const KGDiscoveredReceiver& receiver, const std::string& friendlyName,
                               const std::optional<std::string>& pairedName);
// A title's main part: before any "(", "[", " — " or " – ", lowercased, without a trailing
// ".", ".local", "-" or "_", single-spaced.
std::string namePart(const std::string& title);
// Pieces between whitespace and any of "()[],;".
std::vector<std::string> words(const std::string& text);
// Addresses match a whole word of a title; other names its main part. Names of two characters
// or fewer are too easily part of anything and never match.
bool isViewing(const std::vector<std::string>& windowTitles, const std::vector<std::string>& names);

} // namespace QELScreenSharingRules
} // namespace lumivane
