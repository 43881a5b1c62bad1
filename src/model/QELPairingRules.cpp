#include "model/QELPairingRules.h"

#include <QString>

namespace lumivane::QELPairingRules {

bool sessionUses(const QELPairedReceiver& paired, const QELSecurityState& security,
                 const std::optional<std::vector<uint8_t>>& expectedID) {
    if (security.kind() != QELSecurityState::Kind::encrypted) return false;
    if (expectedID) {
        static constexpr char kDigits[] = "0123456789abcdef";
        std::string hex;
        for (uint8_t byte : *expectedID) {
            hex += kDigits[byte >> 4];
            hex += kDigits[byte & 0xf];
        }
        return QString::fromStdString(hex) == QString::fromStdString(paired.id).toLower();
    }
    // Canonically equivalent spellings of one name are the same name.
    return QString::fromStdString(security.receiverName()).normalized(QString::NormalizationForm_C) ==
           QString::fromStdString(paired.name).normalized(QString::NormalizationForm_C);
}

} // namespace lumivane::QELPairingRules
