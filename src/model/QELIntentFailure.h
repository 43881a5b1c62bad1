#pragma once
#include <string>

namespace lumivane {

// Why a shortcut could not be carried out: one sentence, shown to the person unchanged.
struct QELIntentFailure {
    std::string sentence;

    bool operator==(const QELIntentFailure&) const = default;
};

} // namespace lumivane
