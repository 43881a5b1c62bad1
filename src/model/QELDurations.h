#pragma once
#include <chrono>

namespace lumivane {

// Seconds as the model's rules give them, as a clock or timer duration and as a wall-time step.
inline std::chrono::nanoseconds nanosecondsOf(double seconds) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
}
inline std::chrono::system_clock::duration wallDurationOf(double seconds) {
    return std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::duration<double>(seconds));
}

} // namespace lumivane
