#include "support/CMTime.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace lumivane {

namespace {
using Wide = __int128;

int rank(const CMTime& t) {
    if (!t.isValid()) return 0;
    if (t.isNegativeInfinity()) return 1;
    if (t.isPositiveInfinity()) return 3;
    if (t.isIndefinite()) return 4;
    return 2;
}

bool fits(Wide v) {
    return v >= std::numeric_limits<int64_t>::min() && v <= std::numeric_limits<int64_t>::max();
}

// Non-numeric operands: invalid wins, then indefinite, then infinities (opposite ones cancel into
// indefinite).
CMTime nonNumericSum(const CMTime& a, const CMTime& b) {
    if (!a.isValid() || !b.isValid()) return CMTime::invalid();
    if (a.isIndefinite() || b.isIndefinite()) return CMTime::indefinite();
    const bool pos = a.isPositiveInfinity() || b.isPositiveInfinity();
    const bool neg = a.isNegativeInfinity() || b.isNegativeInfinity();
    if (pos && neg) return CMTime::indefinite();
    return pos ? CMTime::positiveInfinity() : CMTime::negativeInfinity();
}

CMTime negatedNonNumeric(const CMTime& t) {
    if (t.isPositiveInfinity()) return CMTime::negativeInfinity();
    if (t.isNegativeInfinity()) return CMTime::positiveInfinity();
    return t;
}

// a + sign·b for numeric operands, worked in 128 bits so that b's value may be any int64 (its
// negation included) before the result is brought back into range.
CMTime numericSum(const CMTime& a, const CMTime& b, int sign) {
    const Wide bValue = Wide(b.value) * sign;
    const int64_t common = std::lcm<int64_t, int64_t>(a.timescale, b.timescale);
    if (common <= std::numeric_limits<int32_t>::max()) {
        const Wide sum = Wide(a.value) * (common / a.timescale) + bValue * (common / b.timescale);
        if (fits(sum))
            return CMTime{static_cast<int64_t>(sum), static_cast<int32_t>(common), CMTime::kValid, 0};
    }
    const int32_t scale = std::max(a.timescale, b.timescale);
    const Wide exact = Wide(a.value) * scale * b.timescale + bValue * scale * a.timescale;
    const Wide rounded = exact / (Wide(a.timescale) * b.timescale);
    if (!fits(rounded)) return exact > 0 ? CMTime::positiveInfinity() : CMTime::negativeInfinity();
    return CMTime{static_cast<int64_t>(rounded), scale, CMTime::kValid | CMTime::kHasBeenRounded, 0};
}
} // namespace

double CMTime::seconds() const {
    if (!isNumeric()) return 0.0;
    return static_cast<double>(value) / static_cast<double>(timescale);
}

CMTime operator+(const CMTime& a, const CMTime& b) {
    if (!a.isNumeric() || !b.isNumeric()) return nonNumericSum(a, b);
    return numericSum(a, b, 1);
}

CMTime operator-(const CMTime& a, const CMTime& b) {
    if (!a.isNumeric() || !b.isNumeric()) return nonNumericSum(a, negatedNonNumeric(b));
    return numericSum(a, b, -1);
}

std::strong_ordering operator<=>(const CMTime& a, const CMTime& b) {
    const int ra = rank(a), rb = rank(b);
    if (ra != rb || ra != 2) return ra <=> rb;
    const Wide left = Wide(a.value) * b.timescale;
    const Wide right = Wide(b.value) * a.timescale;
    if (left < right) return std::strong_ordering::less;
    return left > right ? std::strong_ordering::greater : std::strong_ordering::equal;
}

} // namespace lumivane
