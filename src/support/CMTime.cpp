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

CMTime negated(const CMTime& t) {
    if (t.isPositiveInfinity()) return CMTime::negativeInfinity();
    if (t.isNegativeInfinity()) return CMTime::positiveInfinity();
    if (!t.isNumeric()) return t;
    if (t.value == std::numeric_limits<int64_t>::min()) return CMTime::negativeInfinity(); // cannot negate
    CMTime out = t;
    out.value = -t.value;
    return out;
}
} // namespace

double CMTime::seconds() const {
    if (!isNumeric()) return 0.0;
    return static_cast<double>(value) / static_cast<double>(timescale);
}

CMTime operator+(const CMTime& a, const CMTime& b) {
    if (!a.isNumeric() || !b.isNumeric()) return nonNumericSum(a, b);
    const int64_t common = std::lcm<int64_t, int64_t>(a.timescale, b.timescale);
    if (common <= std::numeric_limits<int32_t>::max()) {
        const Wide sum = Wide(a.value) * (common / a.timescale) + Wide(b.value) * (common / b.timescale);
        if (fits(sum))
            return CMTime{static_cast<int64_t>(sum), static_cast<int32_t>(common), CMTime::kValid, 0};
    }
    const int32_t scale = std::max(a.timescale, b.timescale);
    const Wide exact = Wide(a.value) * scale * b.timescale + Wide(b.value) * scale * a.timescale;
    const Wide rounded = exact / (Wide(a.timescale) * b.timescale);
    if (!fits(rounded)) return exact > 0 ? CMTime::positiveInfinity() : CMTime::negativeInfinity();
    return CMTime{static_cast<int64_t>(rounded), scale, CMTime::kValid | CMTime::kHasBeenRounded, 0};
}

CMTime operator-(const CMTime& a, const CMTime& b) {
    return a + negated(b);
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
