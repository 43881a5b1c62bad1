#pragma once
#include <string>
#include <vector>

namespace lumivane {

// The names under which receiver apps advertise, read by the receiver naming rules.
namespace QELBrand {

// Names of earlier receiver apps; this product has none.
const std::vector<std::string>& legacyAppNames();
// The product's receiver-app prefixes, Chinese and English, each ending in one blank.
const std::vector<std::string>& receiverPrefixes();

} // namespace QELBrand

} // namespace lumivane
