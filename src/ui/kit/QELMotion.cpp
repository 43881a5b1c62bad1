#include "ui/kit/QELMotion.h"

#include <QtGlobal>

#include <optional>

namespace lumivane::QELMotion {

namespace {
std::optional<bool> chosen;
}

bool reduced() {
    if (chosen) return *chosen;
    return qEnvironmentVariableIntValue("LUMIVANE_REDUCE_MOTION") == 1;
}

void setReduced(bool value) {
    chosen = value;
}

} // namespace lumivane::QELMotion
