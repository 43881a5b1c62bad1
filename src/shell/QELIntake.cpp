#include "shell/QELIntake.h"

#include "platform/UnifiedLog.h"
#include "service/KGSenderAutomation.h"
#include "shell/QELWindowRegistry.h"
#include "support/QELLog.h"

namespace lumivane::QELIntake {

void deliver(KGSenderAutomation& automation, const std::string& url) {
    QELLog::note("[qel] opened URL " + logSafeField(url));
    automation.qelHandle(url, false);
}

Reopen reopen(QELWindowRegistry& windows) {
    if (!windows.anyWindowShown()) {
        QELLog::note("[qel] reopen: showing the main window");
        windows.open("main");
        return Reopen::showedDefault;
    }
    QELLog::note("[qel] reopen: bringing the main window back");
    windows.showMain();
    return Reopen::broughtBack;
}

} // namespace lumivane::QELIntake
