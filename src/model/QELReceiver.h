#pragma once
#include <optional>
#include <string>

namespace lumivane {

// A receiver as the app shows it; `id` is the receiver key ("receiver:…" or "service:…").
struct QELReceiver {
    std::string id;
    std::string name;
    std::string detail;
    bool supportsHEVC = false;
    std::optional<int> panelWidth;
    bool runsQEL = false;

    bool operator==(const QELReceiver&) const = default;
};

} // namespace lumivane
