#include "console/statusitem/KGDisplaySenderStatusItemController.h"

#include "model/QELTexts.h"
#include "platform/MainThread.h"
#include "ui/menu/KGMenuSliderTarget.h"
#include "ui/menu/QELMenuSliderRow.h"
#include "ui/menu/QELSubmenuKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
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

// A window the person can bring forward: a plain window or dialog that exists on the desktop (it
// was shown once, also when closed since), not a menu, a tool window such as the brightness HUD,
// nor a window outside the window manager's care such as a tray icon's.
bool isProgramWindow(const QWidget& widget) {
    if (!widget.isWindow() || qobject_cast<const QMenu*>(&widget)) return false;
    const Qt::WindowType type = widget.windowType();
    if (type != Qt::Window && type != Qt::Dialog) return false;
    if (widget.windowFlags().testFlag(Qt::BypassWindowManagerHint)) return false;
    return widget.isVisible() || widget.windowHandle() != nullptr;
}

} // namespace

KGDisplaySenderStatusItemController::KGDisplaySenderStatusItemController(KGConsoleModel& model, QMenu& menu,
                                                                         QObject* parent)
    : QObject(parent), model_(&model), menu_(&menu) {
    connect(&menu, &QMenu::aboutToShow, this, [this] { menuNeedsUpdate(); });
    connect(&menu, &QMenu::aboutToHide, this, [this] { menuDidClose(); });
    // The open menu has the keyboard: it takes the keys it shows beside its items itself, also
    // while one of its submenus is open.
    menu.installEventFilter(this);
}

bool KGDisplaySenderStatusItemController::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    // A submenu has the keyboard while it is open: it passes the menu's keys up.
    if (followSubmenuKeys(*this, *event)) return QObject::eventFilter(watched, event);
    if ((type != QEvent::ShortcutOverride && type != QEvent::KeyPress) || !holds(watched))
        return QObject::eventFilter(watched, event);
    const QKeySequence keys(static_cast<QKeyEvent*>(event)->keyCombination());
    QAction* chosen = nullptr;
    for (QAction* item : menu_->actions())
        if (item->isVisible() && item->isEnabled() && !item->shortcut().isEmpty() && item->shortcut() == keys)
            chosen = item;
    if (!chosen) return QObject::eventFilter(watched, event);
    event->accept();
    if (type == QEvent::KeyPress) {
        // Chosen as a click chooses it: recorded now, run once the menus have closed.
        chosen->trigger();
        for (int open = 0; open < 8; ++open) {
            QWidget* popup = QApplication::activePopupWidget();
            if (!popup || popup == menu_ || !holds(popup)) break;
            popup->close();
        }
        menu_->close();
    }
    return true;
}

KGDisplaySenderStatusItemController::~KGDisplaySenderStatusItemController() = default;

bool KGDisplaySenderStatusItemController::holds(const QObject* object) const {
    for (; object; object = object->parent())
        if (object == menu_) return true;
    return false;
}

QString KGDisplaySenderStatusItemController::keyed(const char* key) const {
    return QELTexts(model_->language())(key);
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
    if (menu_ && model_) rebuildMenuItems(*menu_);
}

void KGDisplaySenderStatusItemController::menuDidClose() {
    // Qt hides the menu before it reports the chosen item, in the same turn: the choice, if any,
    // is there by the next turn, which also lies outside the menu's own handling of the click.
    runOnNextTurn(this, [this] { runChosenCommand(); });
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
    const KGConsoleOverview overview = model_->overview();
    const std::vector<KGConsoleSession> sessions = model_->sessions();

    disabledItem(menu, "Lumivane")->setObjectName("productName");
    disabledItem(menu, menuTitle(overview.summaryStatus))->setObjectName("summary");

    std::vector<KGConsoleSession> connected;
    for (const auto& session : sessions)
        if (session.connected) connected.push_back(session);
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
        ->setEnabled(overview.stopAllOffered());
    if (overview.hasLocalInterfaces || !sessions.empty()) {
        QMenu* info = menu.addMenu(connectionInfoMenuLabel());
        info->setObjectName("connectionInfo");
        info->menuAction()->setObjectName("connectionInfo");
        if (overview.hasLocalInterfaces)
            disabledItem(
                *info,
                menuTitle(
                    QELTexts(overview.language).utf8("sender.top_bar_ip", {{"ip", overview.interfaces}})));
        for (const auto& session : sessions)
            disabledItem(*info, menuTitle(session.title + ": " + session.status));
    }
    addCommand(menu, "sender.menu.hide_top_bar_icon", "hideStatusItem",
               &KGDisplaySenderStatusItemController::hideStatusItem);
    menu.addSeparator();
    QAction* quit =
        addCommand(menu, "sender.menu.quit", "quitApp", &KGDisplaySenderStatusItemController::quitApp);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // The menu's key filter chooses it; a window's own Ctrl+Q must not meet a second owner.
    quit->setShortcutContext(Qt::WidgetShortcut);
}

void KGDisplaySenderStatusItemController::addSessionRows(QMenu& menu, const KGConsoleSession& session,
                                                         bool titled) {
    if (titled) disabledItem(menu, menuTitle(session.title))->setObjectName("sessionTitle");

    // Sliders and toggles hold the session by its id: a session removed meanwhile is left alone.
    QPointer<KGConsoleModel> model = model_;
    const std::string id = session.id;
    const QString brightness = brightnessMenuLabel();
    auto target = std::make_unique<KGMenuSliderTarget>([model, id](double value) {
        if (model) model->setBrightness(id, value);
    });
    auto* slider = new QWidgetAction(&menu);
    slider->setObjectName("brightness");
    auto* row = new QELMenuSliderRow(brightness, session.brightness, "sun.min.fill", "sun.max.fill", *target);
    slider->setDefaultWidget(row);
    menu.addAction(slider);
    sliderTargets_.push_back(std::move(target));

    std::vector<KGMenuToggleSpec> specs;
    if (session.supportsNightShift)
        specs.push_back({"sun.lefthalf.filled", nightShiftMenuLabel(),
                         session.nightShift ? onWord() : offWord(), session.nightShift, [model, id](bool on) {
                             if (model) model->setNightShift(id, on);
                         }});
    if (session.supportsTrueTone)
        specs.push_back({"sun.max.fill", trueToneMenuLabel(), session.trueTone ? onWord() : offWord(),
                         session.trueTone, [model, id](bool on) {
                             if (model) model->setTrueTone(id, on);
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
        // Every window of the program comes forward, in the program's own order, also one the
        // person closed.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!isProgramWindow(*window)) continue;
            if (window->isMinimized())
                window->showNormal();
            else
                window->show();
            window->raise();
            window->activateWindow();
        }
    };
}

void KGDisplaySenderStatusItemController::addSession() {
    pendingMenuAction_ = [model = model_] {
        if (model) model->addSession();
    };
}

void KGDisplaySenderStatusItemController::stopAll() {
    pendingMenuAction_ = [model = model_] {
        if (model) model->stopAll();
    };
}

void KGDisplaySenderStatusItemController::hideStatusItem() {
    pendingMenuAction_ = [model = model_] {
        if (model) model->hideStatusItem();
    };
}

void KGDisplaySenderStatusItemController::quitApp() {
    pendingMenuAction_ = [model = model_] {
        if (model) model->quit();
    };
}

} // namespace lumivane
