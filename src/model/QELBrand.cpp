#include "model/QELBrand.h"

namespace lumivane::QELBrand {

const std::vector<std::string>& legacyAppNames() {
    static const std::vector<std::string> names;
    return names;
}

const std::vector<std::string>& receiverPrefixes() {
    static const std::vector<std::string> prefixes{"Lumivane接收端 ", "Lumivane ", "Lumivane Receiver ",
                                                   "Lumivane "};
    return prefixes;
}

} // namespace lumivane::QELBrand
