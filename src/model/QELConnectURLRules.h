#pragma once
#include <map>
#include <string>

namespace lumivane {

// Which "connect" URLs from outside the model may take over.
namespace QELConnectURLRules {

// True when the URL leaves the receiver to automatic choice ("receiver" absent, empty or "auto")
// and names no transport, path, session or local address. Names arrive lower-cased.
bool isPlainAutomatic(const std::map<std::string, std::string>& params);

} // namespace QELConnectURLRules

} // namespace lumivane
