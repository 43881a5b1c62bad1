#include "shell/road/QELRoad.h"

#include "shell/QELWindowRegistry.h"
#include "shell/road/QELPhaseGrabs.h"
#include "support/QELLog.h"

#include <QString>

#include <filesystem>

namespace lumivane::QELRoad {

void enterIfAsked(QELSenderModel& model, QELWindowRegistry& windows) {
    const QString folder = qEnvironmentVariable(kVariable);
    if (folder.isEmpty()) return;
    std::error_code error;
    std::filesystem::create_directories(folder.toStdString(), error);
    if (error) {
        QELLog::note("[qel] phase grabs: cannot make the folder");
        return;
    }
    auto* grabs = new QELPhaseGrabs(model, windows, folder.toStdString());
    grabs->setParent(&windows);
}

} // namespace lumivane::QELRoad
