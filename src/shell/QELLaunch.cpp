#include "shell/QELLaunch.h"

namespace lumivane {

QELLaunch& QELLaunch::shared() {
    static QELLaunch launch;
    return launch;
}

void QELLaunch::runIfDue() {
    if (ran_ || !work_) return;
    ran_ = true;
    work_(); // kept afterwards: it holds the model for the life of the process
}

} // namespace lumivane
