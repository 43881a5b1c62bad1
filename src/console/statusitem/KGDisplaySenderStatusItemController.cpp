#include "console/statusitem/KGDisplaySenderStatusItemController.h"

#include "model/QELTexts.h"
#include "service/KGSessionInterfaces.h"
#include "ui/menu/KGMenuSliderTarget.h"
#include "ui/menu/QELMenuSliderRow.h"

#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QWidgetAction>

namespace lumivane {

namespace {

// A menu title shows "&" as it stands.
QString menuTitle(const std::string& text) {
    return QString::fromStdString(text).replace('&', "&&");
}

QAction* disabledItem(QMenu& menu, const QString& title) {
    QAction* item = menu.addAction(title);
    item->setEnabled(false);
    return item;
}

} // namespace

KGDisplaySenderStatusItemController::KGDisplaySenderStatusItemController(KGDisplaySenderService& service,
                                                                         QMenu& menu, QObject* parent)
    : QObject(parent), service_(&service), menu_(&menu) {
    connect(&menu, &QMenu::aboutToShow, this, [this] { menuNeedsUpdate(); });
    connect(&menu, &QMenu::aboutToHide, this, [this] { menuDidClose(); });
}

KGDisplaySenderStatusItemController::~KGDisplaySenderStatusItemController() = default;

QString KGDisplaySenderStatusItemController::keyed(const char* key) const {
    return QELTexts(service_->language())(key);
}

QString KGDisplaySenderStatusItemController::brightnessMenuLabel() const {
    return keyed("statusitem.brightness");
}

QString KGDisplaySenderStatusItemController::nightShiftMenuLabel() const {
    return keyed("statusitem.night_shift");
}

QString KGDisplaySenderStatusItemController::trueToneMenuLabel() const {
    return keyed("statusitem.true_tone");
}

QString KGDisplaySenderStatusItemController::connectionInfoMenuLabel() const {
    return keyed("statusitem.connection_info");
}

QString KGDisplaySenderStatusItemController::onWord() const {
    return keyed("statusitem.on");
}

QString KGDisplaySenderStatusItemController::offWord() const {
    return keyed("statusitem.off");
}

void KGDisplaySenderStatusItemController::menuNeedsUpdate() {
    // A choice left from an earlier opening is stale.
    pendingMenuAction_ = nullptr;
    if (menu_ && service_) rebuildMenuItems(*menu_);
}

void KGDisplaySenderStatusItemController::menuDidClose() {
    // Qt hides the menu before it reports the chosen item, in the same turn: the choice, if any,
    // is there by the next turn, which also lies outside the menu's own handling of the click.
    QTimer::singleShot(0, this, [this] { runChosenCommand(); });
}

void KGDisplaySenderStatusItemController::runChosenCommand() {
    if (!pendingMenuAction_) return;
    auto action = std::move(pendingMenuAction_);
    pendingMenuAction_ = nullptr;
    action();
}

void KGDisplaySenderStatusItemController::rebuildMenuItems(QMenu& menu) {
    // The submenus are children of the menu, not of their actions: they go explicitly.
    qDeleteAll(menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly));
    menu.clear();
    toggleRows_.clear();
    sliderTargets_.clear();
    KGDisplaySenderService& service = *service_;

    disabledItem(menu, "Lumivane")->setObjectName("productName");
    disabledItem(menu, menuTitle(service.summaryStatusText()))->setObjectName("summary");

    std::vector<std::shared_ptr<KGDisplaySenderSession>> connected;
    for (const auto& session : service.sessions())
        if (session->isConnected()) connected.push_back(session);
    if (!connected.empty()) {
        menu.addSeparator();
        for (const auto& session : connected)
            addSessionRows(menu, session, connected.size() >= 2);
    }
    menu.addSeparator();

    addCommand(menu, "sender.menu.show_main_window", "showMainWindow",
               &KGDisplaySenderStatusItemController::showMainWindow);
    addCommand(menu, "sender.button.add_session", "addSession",
               &KGDisplaySenderStatusItemController::addSession);
    addCommand(menu, "sender.button.stop_all", "stopAll", &KGDisplaySenderStatusItemController::stopAll)
        ->setEnabled(service.anyConnected());
    if (!service.localInterfaces().empty() || !service.sessions().empty()) {
        QMenu* info = menu.addMenu(connectionInfoMenuLabel());
        info->setObjectName("connectionInfo");
        info->menuAction()->setObjectName("connectionInfo");
        if (!service.localInterfaces().empty()) {
            const std::string summary =
                KGSessionInterfaces::localInterfaceSummaryText(service.localInterfaces(), service.language());
            disabledItem(
                *info, menuTitle(QELTexts(service.language()).utf8("sender.top_bar_ip", {{"ip", summary}})));
        }
        for (const auto& session : service.sessions())
            disabledItem(*info, menuTitle(service.sessionTitle(*session) + ": " + session->statusText()));
    }
    addCommand(menu, "sender.menu.hide_top_bar_icon", "hideStatusItem",
               &KGDisplaySenderStatusItemController::hideStatusItem);
    menu.addSeparator();
    addCommand(menu, "sender.menu.quit", "quitApp", &KGDisplaySenderStatusItemController::quitApp)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
}

void KGDisplaySenderStatusItemController::addSessionRows(
    QMenu& menu, const std::shared_ptr<KGDisplaySenderSession>& session, bool titled) {
    if (titled)
        disabledItem(menu, menuTitle(service_->sessionTitle(*session)))->setObjectName("sessionTitle");

    // Sliders and toggles hold the session weakly: a session removed meanwhile is left alone.
    std::weak_ptr<KGDisplaySenderSession> weak = session;
    const QString brightness = brightnessMenuLabel();
    // The session's setter sends the new level to the receiver itself.
    auto target = std::make_unique<KGMenuSliderTarget>([weak](double value) {
        if (auto s = weak.lock()) s->setBrightness(value);
    });
    auto* slider = new QWidgetAction(&menu);
    slider->setObjectName("brightness");
    auto* row =
        new QELMenuSliderRow(brightness, session->brightness(), "sun.min.fill", "sun.max.fill", *target);
    slider->setDefaultWidget(row);
    menu.addAction(slider);
    sliderTargets_.push_back(std::move(target));

    std::vector<KGMenuToggleSpec> specs;
    if (session->receiverSupportsNightShift())
        specs.push_back({"sun.lefthalf.filled", nightShiftMenuLabel(),
                         session->nightShiftEnabled() ? onWord() : offWord(), session->nightShiftEnabled(),
                         [weak](bool on) {
                             // The setter sends the tweaks unless they are being adopted from the receiver.
                             if (auto s = weak.lock()) s->setNightShiftEnabled(on);
                         }});
    if (session->receiverSupportsTrueTone())
        specs.push_back({"sun.max.fill", trueToneMenuLabel(),
                         session->trueToneEnabled() ? onWord() : offWord(), session->trueToneEnabled(),
                         [weak](bool on) {
                             if (auto s = weak.lock()) s->setTrueToneEnabled(on);
                         }});
    if (specs.empty()) return;
    auto* toggles = new KGMenuToggleRowView(std::move(specs), 300, 14);
    toggles->onWord = onWord();
    toggles->offWord = offWord();
    auto* item = new QWidgetAction(&menu);
    item->setObjectName("toggles");
    item->setDefaultWidget(toggles);
    menu.addAction(item);
    toggleRows_.push_back(toggles);
}

QAction*
KGDisplaySenderStatusItemController::addCommand(QMenu& menu, const char* key, const char* objectName,
                                                void (KGDisplaySenderStatusItemController::*command)()) {
    QAction* item = menu.addAction(keyed(key).replace('&', "&&"));
    item->setObjectName(objectName);
    connect(item, &QAction::triggered, this, [this, command] { (this->*command)(); });
    return item;
}

void KGDisplaySenderStatusItemController::showMainWindow() {
    pendingMenuAction_ = [] {
        // Every window of the program comes forward, in the program's own order.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isWindow() || qobject_cast<QMenu*>(window)) continue;
            if (!window->isVisible() && !window->isMinimized()) continue;
            if (window->isMinimized()) window->showNormal();
            window->raise();
            window->activateWindow();
        }
    };
}

void KGDisplaySenderStatusItemController::addSession() {
    pendingMenuAction_ = [service = service_] {
        if (service) service->addSession();
    };
}

void KGDisplaySenderStatusItemController::stopAll() {
    pendingMenuAction_ = [service = service_] {
        if (service) service->stopAll();
    };
}

void KGDisplaySenderStatusItemController::hideStatusItem() {
    pendingMenuAction_ = [service = service_] {
        if (service) service->setShowsMenuBarIcon(false);
    };
}

void KGDisplaySenderStatusItemController::quitApp() {
    pendingMenuAction_ = [service = service_] {
        if (service) service->quitAfterUserRequest();
    };
}

} // namespace lumivane
