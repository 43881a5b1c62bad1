#include "platform/linux/DesktopSystemSettings.h"

#include "platform/UnifiedLog.h"

#include <QProcess>
#include <QStandardPaths>

namespace lumivane {

void DesktopSystemSettings::openURL(const std::string& url) {
    // Fixed argument vectors only: the URL chooses nothing but whether a pane is opened.
    if (url.rfind("x-apple.systempreferences:com.apple.preference.security", 0) == 0) {
        const std::pair<const char*, QStringList> programs[] = {
            {"gnome-control-center", {"privacy"}},
            {"systemsettings", {"kcm_access"}},
        };
        for (const auto& [program, arguments] : programs) {
            const QString path = QStandardPaths::findExecutable(program);
            if (!path.isEmpty() && QProcess::startDetached(path, arguments)) return;
        }
    }
    logPlain("Lumivane: no settings pane to open for " + logSafeText(url) +
             " (this desktop grants screen and input access without one)");
}

} // namespace lumivane
