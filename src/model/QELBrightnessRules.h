#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lumivane {

// The pure decisions of the receiver's brightness feature: the "brightness" URL parameters, the
// level after a request or a key press, the HUD's segments, the display the keys act on and the
// decoding of auxiliary brightness-key events. Levels run from 0 (darkest) to 1 (brightest).
namespace QELBrightnessRules {

inline constexpr int kCoarseSteps = 16;
inline constexpr int kFineSteps = 64;
inline constexpr double kGridTolerance = 0.000001;
inline constexpr int kLargestStepCount = 64;
inline constexpr double kURLLevelDivisor = 100;
inline constexpr int kHUDSegments = 16;
// The vendor number this system gives its own virtual displays.
inline constexpr std::uint32_t kOwnVendorID = 0xEEEE;
inline constexpr int kAuxKeySubtype = 8;

struct Request {
    enum class Kind { level, step };
    Kind kind = Kind::level;
    double level = 0;  // for `level`: already 0…1
    int steps = 0;     // for `step`: signed, never 0, magnitude at most 64
    bool fine = false; // for `step`: steps of 1/64 instead of 1/16

    static Request makeLevel(double value) { return {Kind::level, value, 0, false}; }
    static Request makeStep(int count, bool fine) { return {Kind::step, 0, count, fine}; }
    bool operator==(const Request&) const = default;
};

enum class Key { down, up };

struct AuxKey {
    Key key = Key::up;
    bool isDown = false;
    bool isRepeat = false;
    bool operator==(const AuxKey&) const = default;
};

struct Display {
    std::uint32_t id = 0;
    std::uint32_t vendorID = 0;
    bool inMirrorSet = false;
    bool operator==(const Display&) const = default;
};

// Absent when the parameters (names lower-cased) ask for nothing valid.
std::optional<Request> request(const std::map<std::string, std::string>& params);
double level(const Request& request, double current);
// The next grid point strictly above (or below) the current level.
double step(double current, bool up, bool fine);
// Sixteen fill fractions, first segment first.
std::vector<double> segments(double level);
std::optional<std::uint32_t> target(const std::vector<Display>& underPointer,
                                    const std::set<std::uint32_t>& ownDisplays);
std::optional<AuxKey> auxKey(std::int64_t subtype, std::int64_t data1);

} // namespace QELBrightnessRules

} // namespace lumivane
