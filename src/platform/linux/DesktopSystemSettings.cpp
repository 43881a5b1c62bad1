#include "platform/linux/DesktopSystemSettings.h"

#include "platform/UnifiedLog.h"

#include <QProcess>
#include <QStandardPaths>

#include <utility>
#include <vector>

namespace lumivane {

namespace {

using Programs = std::vector<std::pair<const char*, QStringList>>;

bool startFirstPresent(const Programs& programs) {
    for (const auto& [program, arguments] : programs) {
        const QString path = QStandardPaths::findExecutable(program);
        if (!path.isEmpty() && QProcess::startDetached(path, arguments)) return true;
    }
    return false;
}

} // namespace

void DesktopSystemSettings::openURL(const std::string& url) {
    // Fixed argument vectors only: the URL chooses nothing but which pane is opened.
    if (url.rfind("x-apple.systempreferences:com.apple.preference.security", 0) == 0) {
        if (startFirstPresent({{"gnome-control-center", {"privacy"}}, {"systemsettings", {"kcm_access"}}}))
            return;
        logPlain("Lumivane: no settings pane to open for " + logSafeText(url) +
                 " (this desktop grants screen and input access without one)");
        return;
    }
    if (url == kDisplaysURL) {
        if (startFirstPresent({{"gnome-control-center", {"display"}}, {"systemsettings", {"kcm_kscreen"}}}))
            return;
        logPlain("Lumivane: no display settings to open for " + logSafeText(url) +
                 " (neither GNOME's nor KDE's settings are installed)");
        return;
    }
    if (url == kSharingURL) {
        if (startFirstPresent({{"gnome-control-center", {"sharing"}}})) return;
        logPlain("Lumivane: no sharing settings to open for " + logSafeText(url) +
                 " (GNOME's settings are not installed)");
        return;
    }
    logPlain("Lumivane: no settings pane to open for " + logSafeText(url));
}

} // namespace lumivane
