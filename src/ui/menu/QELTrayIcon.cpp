#include "ui/menu/QELTrayIcon.h"

static void initTrayIconResources() {
    Q_INIT_RESOURCE(tray_icons);
}

namespace lumivane {

QString qelTrayIconName(bool connected, std::optional<bool> darkPanel) {
    QString name = "lumivane-sender-tray";
    if (darkPanel) name += *darkPanel ? "-light" : "-dark";
    if (connected) name += "-connected";
    return name;
}

QIcon qelTrayIcon(bool connected, std::optional<bool> darkPanel) {
    initTrayIconResources();
    const QString name = qelTrayIconName(connected, darkPanel);
    return QIcon::fromTheme(name, QIcon(":/tray/" + name + ".svg"));
}

} // namespace lumivane
