// The settings panes and the status menu as the catalogue draws them.
#include "model/QELBrightness.h"
#include "platform/UserDefaultsStores.h"
#include "shell/QELSnapshot.h"
#include "shell/QELSnapshotCatalogue.h"
#include "shell/QELSnapshotMenus.h"
#include "ui/menu/QELStatusMenu.h"
#include "ui/settings/QELAdvancedSettings.h"
#include "ui/settings/QELGeneralSettings.h"
#include "ui/settings/QELInputSettings.h"
#include "ui/settings/QELSettingsNavigation.h"
#include "ui/settings/QELSettingsView.h"

#include <QMenu>

namespace lumivane::QELSnapshotCatalogue {

namespace {

// The brightness keys' row, over a feature of its own that never grabs a key.
QELBrightness& stillBrightness() {
    static QELBrightness brightness([] {
        QELBrightness::Environment environment;
        environment.defaults = std::make_shared<MemoryUserDefaults>();
        environment.makeKeyGrab = [](auto) { return nullptr; };
        return environment;
    }());
    return brightness;
}

} // namespace

void drawPane(Drawing& drawing, const Screen& screen, bool zh) {
    using Tab = QELSettingsNavigation::Tab;
    const QELStrings strings(zh);
    QELSenderModel& model = *drawing.model;
    QWidget* pane = nullptr;
    Tab tab = Tab::general;
    switch (screen.pane) {
    case Pane::general:
        pane = new QELGeneralSettings(model, strings, &stillBrightness(), screen.onlyIMacOpen);
        break;
    case Pane::input:
        tab = Tab::input;
        pane = new QELInputSettings(model, strings);
        break;
    case Pane::advanced:
        tab = Tab::advanced;
        pane = new QELAdvancedSettings(model, strings, QELSettingsNavigation::shared(), {[] {}, {}});
        break;
    }
    QWidget* frame = QELSnapshot::settingsFrame(QELSettingsView::tabTitle(tab, strings), pane);
    frame->setFixedWidth(QELSettingsPane::kWidth);
    drawing.view.reset(frame);
}

void drawMenu(Drawing& drawing, const Screen& screen, bool zh) {
    drawing.statusMenu = std::make_shared<QELStatusMenu>(
        *drawing.model, zh ? KGDisplaySenderLanguage::chinese : KGDisplaySenderLanguage::english);
    auto menu = std::make_unique<QMenu>();
    drawing.statusMenu->rebuild(*menu);
    // The main menu, then its items' submenus in item order.
    std::vector<QMenu*> shown{menu.get()};
    if (screen.submenus)
        for (QAction* item : menu->actions())
            if (item->menu()) shown.push_back(item->menu());
    drawing.view.reset(QELSnapshotMenus::menuSheet(shown));
    drawing.menus.push_back(std::move(menu));
}

} // namespace lumivane::QELSnapshotCatalogue
