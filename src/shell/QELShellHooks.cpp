#include "shell/QELShellHooks.h"

#include "intents/QELIntentAdaptor.h"
#include "intents/QELIntentBridge.h"
#include "model/QELBrightness.h"
#include "model/QELSenderModel.h"
#include "platform/LoginItem.h"
#include "platform/TrayPresence.h"
#include "platform/UnifiedLog.h"
#include "shell/QELWindowRegistry.h"
#include "shell/UpdateCheck.h"
#include "support/QELLog.h"
#include "ui/hud/QELBrightnessHUD.h"
#include "ui/kit/QELAppearance.h"
#include "ui/menu/QELStatusMenu.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QPointer>

#include <memory>

namespace lumivane::QELShellHooks {

QELStatusMenu& makeStatusMenu(QELSenderModel& model, QELWindowRegistry& windows, UpdateCheck& updates,
                              QELAppearance& appearance) {
    QELStatusMenuActions actions = QELStatusMenuActions::forModel(model);
    QPointer<QELWindowRegistry> reach(&windows);
    actions.showMain = [reach] {
        if (reach) reach->showMain();
    };
    actions.showSettings = [reach] {
        if (reach) reach->showSettings(std::nullopt, false);
    };
    QPointer<UpdateCheck> offer(&updates);
    actions.updateOnOffer = [offer]() -> std::optional<std::string> {
        if (!offer || !offer->available()) return std::nullopt;
        return offer->available()->version;
    };
    actions.openDownloadPage = [] { QDesktopServices::openUrl(UpdateCheck::downloadPage()); };
    // Lives as long as the model it shows; the icon stays up for the whole run.
    QELStatusMenuOptions options;
    QPointer<QELAppearance> look(&appearance);
    options.darkPanel = [look]() -> std::optional<bool> { return look ? look->desktopDark() : std::nullopt; };
    auto* menu = makeMenuFollowingTray(model, std::move(actions), std::move(options), &model);
    QObject::connect(&appearance, &QELAppearance::desktopChanged, menu, &QELStatusMenu::panelShadeChanged);
    QObject::connect(&updates, &UpdateCheck::availableChanged, menu, &QELStatusMenu::updateOfferChanged);
    return *menu;
}

QELStatusMenu* makeMenuFollowingTray(QELSenderModel& model, QELStatusMenuActions actions,
                                     QELStatusMenuOptions options, QObject* parent) {
    // On X the tray's selection owner says whether a tray is there; Qt's answer stays yes once
    // one has come and gone.
    std::unique_ptr<TrayPresence> presence = TrayPresence::forDesktop();
    QPointer<TrayPresence> tray(presence.get());
    if (presence) options.trayOnScreen = [tray] { return tray && tray->trayShown(); };
    auto* menu = new QELStatusMenu(model, std::move(actions), std::move(options), parent);
    if (presence) {
        QObject::connect(presence.get(), &TrayPresence::changed, menu, &QELStatusMenu::updatePresence);
        presence.release()->setParent(menu);
    }
    return menu;
}

void renewLoginItem() {
    // Entries written by earlier versions start the program without the at-login argument, so a
    // start at login would look like the person's and open the window.
    auto item = LoginItem::shared();
    if (!item || item->status() != LoginItem::Status::enabled) return;
    if (const auto failure = item->registerItem())
        QELLog::note("[qel] launch at login: cannot renew the entry: " + logSafeField(*failure));
}

void setIntentModel(QELSenderModel& model) {
    QELIntentBridge::model = &model;
    std::string why;
    if (!QELIntentAdaptor::registerOnSessionBus(QCoreApplication::instance(), why))
        QELLog::note("[intents] not on the session bus: " + why);
}

void leaveSessionBus() {
    QELIntentAdaptor::leaveSessionBus();
}

void startBrightness() {
    QELBrightness::shared().start(std::make_shared<QELBrightnessHUD>());
}

} // namespace lumivane::QELShellHooks
