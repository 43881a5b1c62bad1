#include "ui/kit/QELMotion.h"

#include <QtGlobal>

namespace lumivane::QELMotion {

bool reduced() {
    return qEnvironmentVariableIntValue("LUMIVANE_REDUCE_MOTION") == 1;
}

} // namespace lumivane::QELMotion
