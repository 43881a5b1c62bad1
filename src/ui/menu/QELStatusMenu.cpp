#include "ui/menu/QELStatusMenu.h"

#include "model/QELSenderModel.h"
#include "model/QELTexts.h"
#include "platform/MainThread.h"
#include "support/QELLog.h"
#include "ui/menu/KGMenuSliderTarget.h"
#include "ui/menu/QELSubmenuKeys.h"
#include "ui/menu/QELTrayHostQuestion.h"
#include "ui/menu/QELTrayIcon.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTextDocument>
#include <QTimer>
#include <QWidgetAction>

#include <algorithm>

namespace lumivane {

void qelKeepOnScreen(QWidget& popup) {
    QScreen* screen = QGuiApplication::screenAt(popup.geometry().center());
    if (!screen) screen = popup.screen();
    if (!screen) return;
    const QRect area = screen->geometry();
    const QRect now = popup.geometry();
    QPoint inside = now.topLeft();
    inside.setX(std::max(area.left(), std::min(now.left(), area.right() + 1 - now.width())));
    inside.setY(std::max(area.top(), std::min(now.top(), area.bottom() + 1 - now.height())));
    if (inside != now.topLeft()) popup.move(inside);
}

QELStatusMenu::QELStatusMenu(QELSenderModel& model, QELStatusMenuActions actions, Options options,
                             QObject* parent)
    : QELStatusMenu(model, std::move(actions), std::move(options), std::nullopt, parent) {
    if (options_.menuOverDBus) {
        menuOverDBus_ = *options_.menuOverDBus;
        installItem();
    } else {
        // Qt hands the menu to the tray over D-Bus when a StatusNotifierItem host is registered
        // when the icon is made; it decides that once, and so do we.
        auto* host = new QELTrayHostQuestion(this);
        if (const auto overDBus = host->ask()) {
            menuOverDBus_ = *overDBus;
            installItem();
        } else {
            // The start does not wait for the watcher: the window's menu stands in until it answers.
            QELLog::note("[qel] the tray host does not answer: no menu bar item until it does");
            connect(host, &QELTrayHostQuestion::answered, this, [this](bool hostRegistered) {
                if (!model_) return;
                QELLog::note("[qel] the tray host answered");
                menuOverDBus_ = hostRegistered;
                installItem();
            });
            updatePresence();
        }
    }
    subscribe();
}

QELStatusMenu::QELStatusMenu(QELSenderModel& model, KGDisplaySenderLanguage language, QObject* parent)
    : QELStatusMenu(model, QELStatusMenuActions::forModel(model), Options{}, language, parent) {}

QELStatusMenu::QELStatusMenu(QELSenderModel& model, QELStatusMenuActions actions, Options options,
                             std::optional<KGDisplaySenderLanguage> previewLanguage, QObject* parent)
    : QObject(parent), model_(&model), actions_(std::move(actions)), options_(std::move(options)),
      queue_(options_.schedule), previewLanguage_(previewLanguage) {}

QELStatusMenu::~QELStatusMenu() {
    for (auto& connection : cancellables_)
        QObject::disconnect(connection);
    if (tray_) tray_->hide();
}

QMenu* QELStatusMenu::menu() const {
    return trayMenu_.get();
}

QELStrings QELStatusMenu::strings() const {
    if (previewLanguage_) return QELStrings(*previewLanguage_ == KGDisplaySenderLanguage::chinese);
    return model_ ? model_->strings() : QELStrings(false);
}

QString QELStatusMenu::text(std::string_view key) const {
    return QELTexts::englishOrChinese(strings().zh)(key);
}

QELStatusMenuShape QELStatusMenu::shape() const {
    return QELStatusMenuShape::of(*model_, actions_.updateOnOffer ? actions_.updateOnOffer() : std::nullopt);
}

QString QELStatusMenu::statusText() const {
    const QELStrings texts = strings();
    return QString::fromStdString(model_->reconnectNotice() ? texts.reconnectingToApply()
                                                            : texts.status(model_->phase()));
}

void QELStatusMenu::installItem() {
    tray_ = std::make_unique<QSystemTrayIcon>();
    trayMenu_ = std::make_unique<QMenu>();
    trayMenu_->setObjectName("statusMenu");
    wire(*trayMenu_);
    tray_->setContextMenu(trayMenu_.get());
    // A left click shows the same menu.
    connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger && trayMenu_ && !trayMenu_->isVisible())
            trayMenu_->popup(QCursor::pos());
    });
    updateButton(model_->phase());
    tray_->show();
    watchPresence();
}

void QELStatusMenu::adopt(QMenu& menu) {
    adopted_.emplace_back(&menu);
    wire(menu);
}

void QELStatusMenu::wire(QMenu& menu) {
    QMenu* shown = &menu;
    connect(shown, &QMenu::aboutToShow, this, [this, shown] {
        menuNeedsUpdate(*shown);
        menuWillOpen(*shown);
        // A program that lives in the tray may never be told it became active otherwise.
        if (model_) model_->applicationDidBecomeActive();
    });
    connect(shown, &QMenu::aboutToHide, this, [this, shown] { menuDidClose(*shown); });
    shown->installEventFilter(this);
}

bool QELStatusMenu::isOwn(const QMenu& menu) const {
    if (trayMenu_.get() == &menu) return true;
    return std::any_of(adopted_.begin(), adopted_.end(),
                       [&menu](const QPointer<QMenu>& m) { return m == &menu; });
}

void QELStatusMenu::subscribe() {
    seenPhase_ = model_->phase();
    seenScreenSharing_ = model_->viewedWithScreenSharing();
    seenNotice_ = model_->reconnectNotice();
    // The key of the phase current now is dropped: only keys that arrive later bring up the window.
    seenSecurityKey_ = qelSecurityViewKey(seenPhase_);
    seenUpdate_ = actions_.updateOnOffer ? actions_.updateOnOffer() : std::nullopt;
    cancellables_.push_back(
        connect(model_.data(), &QELSenderModel::changed, this, &QELStatusMenu::modelChanged));
}

void QELStatusMenu::modelChanged() {
    if (!model_) return;
    const QELPhase& phase = model_->phase();
    if (!(phase == seenPhase_)) {
        seenPhase_ = phase;
        updateButton(phase);
        retitleStatusLine();
        refreshOpenMenuNextTurn();
    }
    if (model_->viewedWithScreenSharing() != seenScreenSharing_) {
        seenScreenSharing_ = model_->viewedWithScreenSharing();
        refreshOpenMenuNextTurn();
    }
    if (model_->reconnectNotice() != seenNotice_) {
        seenNotice_ = model_->reconnectNotice();
        retitleStatusLine();
    }
    const auto key = qelSecurityViewKey(phase);
    if (key != seenSecurityKey_) {
        seenSecurityKey_ = key;
        if (key && actions_.showMain) actions_.showMain();
    }
}

void QELStatusMenu::updateOfferChanged() {
    const auto update = actions_.updateOnOffer ? actions_.updateOnOffer() : std::nullopt;
    if (update == seenUpdate_) return;
    seenUpdate_ = update;
    refreshOpenMenuNextTurn();
}

void QELStatusMenu::retitleStatusLine() {
    if (statusLine_ && model_) statusLine_->setText(statusText().replace('&', "&&"));
}

void QELStatusMenu::updateButton(const QELPhase& phase) {
    if (!tray_) return;
    const bool connected = phase.kind() == QELPhase::Kind::connected;
    tray_->setIcon(qelTrayIcon(connected, options_.darkPanel ? options_.darkPanel() : std::nullopt));
    // The plain status, never the reconnect notice; a receiver's name is not markup.
    const QString tip = QString("Lumivane — ") + QString::fromStdString(strings().status(phase));
    tray_->setToolTip(!menuOverDBus_ && Qt::mightBeRichText(tip) ? "<qt>" + tip.toHtmlEscaped() + "</qt>"
                                                                 : tip);
}

void QELStatusMenu::panelShadeChanged() {
    if (model_) updateButton(model_->phase());
}

void QELStatusMenu::refreshOpenMenuNextTurn() {
    runOnNextTurn(this, [this] { refreshOpenMenu(); });
}

void QELStatusMenu::refreshOpenMenu() {
    if (!openMenu_ || !model_) return;
    if (builtShape_ && *builtShape_ == shape()) return;
    rebuild(*openMenu_);
    settleSize(*openMenu_);
}

void QELStatusMenu::settleSize(QMenu& menu) {
    // The slider rows take their size when first polished; the menu is placed by its size hint,
    // so the rows are polished and laid out before it is measured.
    menu.ensurePolished();
    for (QAction* item : menu.actions())
        if (auto* row = qobject_cast<QWidgetAction*>(item))
            if (QWidget* widget = row->defaultWidget()) {
                widget->ensurePolished();
                if (QLayout* layout = widget->layout()) layout->activate();
                widget->adjustSize();
            }
    if (menu.isVisible()) menu.adjustSize();
    // Whatever changes it later, the open menu stays on the screen it opened on.
    runOnNextTurn(&menu, [&menu] {
        if (menu.isVisible()) qelKeepOnScreen(menu);
    });
}

void QELStatusMenu::menuNeedsUpdate(QMenu& menu) {
    if (!isOwn(menu)) return;
    rebuild(menu);
    settleSize(menu);
}

void QELStatusMenu::menuWillOpen(QMenu& menu) {
    if (!isOwn(menu)) return;
    openMenu_ = &menu;
    queue_.opened();
}

void QELStatusMenu::menuDidClose(QMenu& menu) {
    if (!isOwn(menu)) return;
    openMenu_ = nullptr;
    queue_.closed();
}

void QELStatusMenu::runMenuAction(QAction& item) {
    auto* carried = item.findChild<QELMenuAction*>(QString(), Qt::FindDirectChildrenOnly);
    if (!carried || !carried->work) return;
    queue_.run(carried->work);
}

QAction* QELStatusMenu::itemForKeys(QObject& watched, const QKeySequence& keys) const {
    // The shortcut items sit in the top level of an own menu; a submenu passes its keys up.
    auto* menu = qobject_cast<QMenu*>(&watched);
    while (menu && !isOwn(*menu))
        menu = qobject_cast<QMenu*>(menu->parent());
    if (!menu || keys.isEmpty()) return nullptr;
    for (QAction* item : menu->actions())
        if (item->isVisible() && item->isEnabled() && !item->shortcut().isEmpty() && item->shortcut() == keys)
            return item;
    return nullptr;
}

bool QELStatusMenu::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    // The open menu takes its shortcuts also while one of its submenus has the keyboard.
    if (followSubmenuKeys(*this, *event)) return QObject::eventFilter(watched, event);
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    QAction* item = itemForKeys(*watched, QKeySequence(key->keyCombination()));
    if (!item) return QObject::eventFilter(watched, event);
    // Taken as a key of the open menu, not as a program-wide shortcut.
    event->accept();
    if (type == QEvent::KeyPress) {
        // The item is chosen as a click chooses it: its work runs once the menus have closed.
        for (int open = 0; open < 8 && QApplication::activePopupWidget(); ++open)
            QApplication::activePopupWidget()->close();
        item->trigger();
    }
    return true;
}

void QELStatusMenu::watchPresence() {
    // The icon comes and goes with the tray: a StatusNotifierItem host announces itself on the
    // bus, screens come and go, and an XEmbed tray announces nothing we can hear, so we also look
    // now and then.
    auto bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        auto* watcher = new QDBusServiceWatcher(QELTrayHostQuestion::kWatcherService, bus,
                                                QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this] { runOnNextTurn(this, [this] { updatePresence(); }); });
    }
    auto later = [this] { runOnNextTurn(this, [this] { updatePresence(); }); };
    connect(qApp, &QGuiApplication::screenAdded, this, later);
    connect(qApp, &QGuiApplication::screenRemoved, this, later);
    presencePoll_ = std::make_unique<QTimer>();
    connect(presencePoll_.get(), &QTimer::timeout, this, &QELStatusMenu::updatePresence);
    presencePoll_->start(kPresencePollMilliseconds);
    later();
}

bool QELStatusMenu::trayAvailable() const {
    // Qt is not asked before the tray host answered.
    return tray_ && QSystemTrayIcon::isSystemTrayAvailable();
}

void QELStatusMenu::updatePresence() {
    if (!model_ || previewLanguage_) return;
    // An icon handed to a StatusNotifierItem host is Qt's to judge; the tray check given is for
    // the docking tray. Without the item (the tray host has not answered) nothing is asked.
    const auto trayThere = [this] {
        return options_.trayOnScreen && !menuOverDBus_ ? options_.trayOnScreen()
                                                       : QSystemTrayIcon::isSystemTrayAvailable();
    };
    const bool onScreen = tray_ && trayThere() && tray_->isVisible();
    const bool hidden = !onScreen;
    if (hidden == model_->menuBarIconHidden()) return;
    QELLog::note(hidden ? "[qel] menu bar item not on screen" : "[qel] menu bar item on screen");
    model_->setMenuBarIconHidden(hidden);
}

} // namespace lumivane
