#pragma once
#include <compare>
#include <cstdint>

namespace lumivane {

// A media time as a rational value/timescale seconds, with the flags and epoch of the CoreMedia
// time it stands in for. Arithmetic and comparison are exact across timescales.
struct CMTime {
    enum Flags : uint32_t {
        kValid = 1u << 0,
        kHasBeenRounded = 1u << 1,
        kPositiveInfinity = 1u << 2,
        kNegativeInfinity = 1u << 3,
        kIndefinite = 1u << 4,
    };

    int64_t value = 0;
    int32_t timescale = 0;
    uint32_t flags = 0;
    int64_t epoch = 0;

    static constexpr CMTime make(int64_t value, int32_t timescale) {
        return timescale > 0 ? CMTime{value, timescale, kValid, 0} : invalid();
    }
    static constexpr CMTime invalid() { return CMTime{}; }
    static constexpr CMTime indefinite() { return CMTime{0, 0, kValid | kIndefinite, 0}; }
    static constexpr CMTime positiveInfinity() { return CMTime{0, 0, kValid | kPositiveInfinity, 0}; }
    static constexpr CMTime negativeInfinity() { return CMTime{0, 0, kValid | kNegativeInfinity, 0}; }

    constexpr bool isValid() const { return (flags & kValid) != 0; }
    constexpr bool isIndefinite() const { return isValid() && (flags & kIndefinite) != 0; }
    constexpr bool isPositiveInfinity() const { return isValid() && (flags & kPositiveInfinity) != 0; }
    constexpr bool isNegativeInfinity() const { return isValid() && (flags & kNegativeInfinity) != 0; }
    constexpr bool isNumeric() const {
        return isValid() && (flags & (kIndefinite | kPositiveInfinity | kNegativeInfinity)) == 0;
    }
    double seconds() const;

    // Invalid or indefinite operands give an invalid or indefinite result; a sum that does not fit
    // a common timescale is rounded to the larger one (and flagged).
    friend CMTime operator+(const CMTime& a, const CMTime& b);
    friend CMTime operator-(const CMTime& a, const CMTime& b);
    // Orders invalid < negative infinity < numbers < positive infinity < indefinite, like the
    // platform's compare; numbers compare exactly.
    friend std::strong_ordering operator<=>(const CMTime& a, const CMTime& b);
    friend bool operator==(const CMTime& a, const CMTime& b) { return (a <=> b) == 0; }
};

} // namespace lumivane
