#include "ui/main/QELCodeEntryRules.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>

namespace lumivane::QELCodeEntryRules {

std::string cleaned(const std::string& typed) {
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(typed);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> clusters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !clusters) return {};
    clusters->setText(text);
    std::string code;
    for (int32_t start = clusters->first(), end = clusters->next();
         end != icu::BreakIterator::DONE && code.size() < kCodeLength; start = end, end = clusters->next()) {
        const UChar32 scalar = text.char32At(start);
        if (start + U16_LENGTH(scalar) != end) continue; // more than one scalar: a digit with a mark
        const double value = u_getNumericValue(scalar);
        if (value == U_NO_NUMERIC_VALUE || value < 0 || value > 9 || value != std::floor(value)) continue;
        code.push_back(static_cast<char>('0' + static_cast<int>(value)));
    }
    return code;
}

} // namespace lumivane::QELCodeEntryRules
