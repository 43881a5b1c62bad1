#pragma once
#include <chrono>
#include <string>

namespace lumivane {

// One paired receiver as the pairing store lists it.
struct QELPairedReceiver {
    std::string id; // device identifier, 32 lower-case hex digits
    std::string name;
    std::chrono::system_clock::time_point pairedAt;

    bool operator==(const QELPairedReceiver&) const = default;
};

} // namespace lumivane
