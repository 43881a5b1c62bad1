#include "console/KGConsoleHooks.h"

namespace lumivane::KGConsoleHooks {

SessionSettings& openSessionSettings() {
    static SessionSettings hook;
    return hook;
}

} // namespace lumivane::KGConsoleHooks
