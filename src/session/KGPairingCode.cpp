#include "session/KGPairingCode.h"

#include <QChar>
#include <QString>

#include <sodium.h>

namespace lumivane {

std::string pairingCodeDigits(std::string_view typed) {
    QString text = QString::fromUtf8(typed.data(), static_cast<qsizetype>(typed.size()));
    std::string digits;
    digits.reserve(16); // the code fits the string's own buffer: no reallocation leaves a copy behind
    const qsizetype length = text.size();
    for (qsizetype i = 0; i < length; ++i) {
        char32_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < length && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i).unicode(), text.at(i + 1).unicode());
            ++i;
        }
        if (QChar::category(c) != QChar::Number_DecimalDigit) continue;
        const int value = QChar::digitValue(c);
        if (value >= 0 && value <= 9 && digits.size() < digits.capacity())
            digits.push_back(static_cast<char>('0' + value));
    }
    if (!text.isEmpty()) sodium_memzero(text.data(), static_cast<size_t>(text.size()) * sizeof(QChar));
    return digits;
}

void moveSecret(std::string& from, std::string& to) {
    wipeSecret(to);
    to.assign(from);
    wipeSecret(from);
}

void wipeSecret(std::string& secret) {
    sodium_memzero(secret.data(), secret.capacity());
    secret.clear();
}

} // namespace lumivane
