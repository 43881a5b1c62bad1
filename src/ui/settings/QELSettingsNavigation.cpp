#include "ui/settings/QELSettingsNavigation.h"

namespace lumivane {

QELSettingsNavigation& QELSettingsNavigation::shared() {
    static auto* navigation = new QELSettingsNavigation; // lives as long as the process
    return *navigation;
}

void QELSettingsNavigation::setTab(Tab tab) {
    if (tab_ == tab) return;
    tab_ = tab;
    Q_EMIT tabChanged(tab);
    Q_EMIT changed();
}

void QELSettingsNavigation::setCheckSetup(bool value) {
    if (checkSetup_ == value) return;
    checkSetup_ = value;
    Q_EMIT checkSetupChanged(value);
    Q_EMIT changed();
}

} // namespace lumivane
