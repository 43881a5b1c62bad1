#include "platform/linux/DesktopSystemSettings.h"

#include "platform/UnifiedLog.h"
#include "platform/linux/DesktopSettingsFinder.h"

#include <QProcess>
#include <QStringList>

namespace lumivane {

namespace {
const char* pageName(SettingsPage page) {
    switch (page) {
    case SettingsPage::displays:
        return "display";
    case SettingsPage::privacy:
        return "privacy";
    case SettingsPage::sharing:
        return "sharing";
    case SettingsPage::loginItems:
        return "startup";
    case SettingsPage::keyboardShortcuts:
        return "keyboard shortcut";
    }
    return "";
}
} // namespace

bool DesktopSystemSettings::open(SettingsPage page) {
    const auto app = DesktopSettingsFinder::find(page);
    if (!app) {
        logPlain(std::string("Lumivane: no ") + pageName(page) + " settings installed on this desktop");
        return false;
    }
    QStringList arguments;
    for (size_t i = 1; i < app->argv.size(); ++i)
        arguments << QString::fromStdString(app->argv[i]);
    if (!QProcess::startDetached(QString::fromStdString(app->argv.front()), arguments)) {
        logPlain("Lumivane: could not start " + logSafeText(app->argv.front()) + " for the " +
                 pageName(page) + " settings");
        return false;
    }
    logPlain("Lumivane: opened the " + std::string(pageName(page)) + " settings (" + logSafeText(app->id) +
             ")");
    return true;
}

} // namespace lumivane
