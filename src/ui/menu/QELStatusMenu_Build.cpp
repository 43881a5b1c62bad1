// The status menu's items, from top to bottom: status, the way to the window, what is shown,
// sliders, the submenus, the connection, settings and quitting.
#include "model/QELSenderModel.h"
#include "ui/kit/QELPalette.h"
#include "ui/kit/QELSymbol.h"
#include "ui/menu/KGMenuSliderTarget.h"
#include "ui/menu/QELStatusMenu.h"

#include <QAction>
#include <QMenu>

namespace lumivane {

namespace {

// A title as a menu shows it: an "&" from a receiver's name is not a mnemonic.
QString menuTitle(const QString& title) {
    return QString(title).replace('&', "&&");
}
QString menuTitle(const std::string& title) {
    return menuTitle(QString::fromStdString(title));
}

QAction* addNote(QMenu& menu, const QString& title, const char* name) {
    QAction* item = menu.addAction(menuTitle(title));
    item->setObjectName(name);
    item->setEnabled(false);
    return item;
}

} // namespace

QAction* QELStatusMenu::action(QMenu& menu, const std::string& title, QELMenuWork work) {
    QAction* item = menu.addAction(menuTitle(title));
    item->setShortcutVisibleInContextMenu(true);
    new QELMenuAction(std::move(work), item);
    QPointer<QELStatusMenu> weak(this);
    connect(item, &QAction::triggered, this, [weak, item] {
        if (weak) weak->runMenuAction(*item);
    });
    return item;
}

void QELStatusMenu::rebuild(QMenu& menu) {
    if (!model_) return;
    builtShape_ = shape();
    // The submenus are children of the menu, which clear() leaves alive; one may still be on
    // screen while an open menu is rebuilt.
    for (QMenu* sub : menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        sub->deleteLater();
    menu.clear();
    sliderTargets_.clear();
    const QELStrings texts = strings();
    const QELPhase& phase = model_->phase();
    const bool connected = phase.kind() == QELPhase::Kind::connected;
    auto& a = actions_;

    statusLine_ = addNote(menu, statusText(), "statusLine");

    if (qelPhaseOffersWindow(phase))
        action(menu, texts.openAppMenu(), [a] {
            if (a.showMain) a.showMain();
        })->setObjectName("openApp");

    if (connected) {
        addNote(menu,
                QString::fromStdString(
                    texts.liveLine(model_->showingPreset(), static_cast<int>(model_->framesPerSecond()))),
                "liveLine");
        if (model_->viewedWithScreenSharing()) {
            QAction* warning = addNote(menu, text("menu.viewing_receiver_screen_sharing"), "screenSharing");
            warning->setIcon(qelSymbolIcon("exclamationmark.triangle", QELPalette::Role::warning));
            warning->setToolTip(text("menu.youre_viewing_receiver_screen_sharing"));
        }
    }

    if (builtShape_->update)
        action(menu, texts.updateAvailableMenu(*builtShape_->update), [a] {
            if (a.openDownloadPage) a.openDownloadPage();
        })->setObjectName("update");

    if (builtShape_->unencrypted) {
        addNote(menu, text("menu.not_encrypted"), "notEncrypted")
            ->setIcon(qelSymbolIcon("lock.open.fill", QELPalette::Role::warning));
        action(menu, text("menu.turn_off_unencrypted_connections").toStdString(), [a] {
            if (a.turnOffUnencrypted) a.turnOffUnencrypted();
        })->setObjectName("turnOffUnencrypted");
    }

    if (connected) {
        menu.addSeparator();
        addSliders(menu);
    }

    menu.addSeparator();
    pictureSubmenu(menu);
    soundSubmenu(menu);

    addConnectionGroup(menu);

    menu.addSeparator();
    QAction* settings = action(menu, text("menu.settings").toStdString(), [a] {
        if (a.showSettings) a.showSettings();
    });
    settings->setObjectName("settings");
    showShortcut(menu, *settings, QKeySequence(Qt::CTRL | Qt::Key_Comma));

    menu.addSeparator();
    QAction* quit = action(menu, text("menu.quit").toStdString(), [a] {
        if (a.quit) a.quit();
    });
    quit->setObjectName("quit");
    showShortcut(menu, *quit, QKeySequence(Qt::CTRL | Qt::Key_Q));
}

void QELStatusMenu::showShortcut(QMenu& menu, QAction& item, const QKeySequence& keys) {
    // A tray that draws the menu itself from its D-Bus export never passes the keys back.
    if (menuOverDBus_ && &menu == trayMenu_.get()) return;
    item.setShortcut(keys);
    // The open menu's key filter chooses the item; the windows have program-wide commands of
    // their own for the same keys, and two shortcuts for one key would both be refused.
    item.setShortcutContext(Qt::WidgetShortcut);
}

void QELStatusMenu::addConnectionGroup(QMenu& menu) {
    const QELStrings texts = strings();
    const QELPhase& phase = model_->phase();
    const bool connected = phase.kind() == QELPhase::Kind::connected;
    const QELStatusMenuShape& shape = *builtShape_;
    auto& a = actions_;
    std::vector<QELReceiver> connectable;
    if (!shape.canDisconnect) {
        if (shape.connectable && phase.receiver())
            connectable.push_back(*phase.receiver());
        else if (phase.kind() == QELPhase::Kind::choose)
            connectable = phase.receivers();
    }
    if (!shape.canDisconnect && connectable.empty() && !connected) return;

    menu.addSeparator();
    if (shape.canDisconnect) {
        const bool ends = shape.disconnectEndsPicture;
        QAction* item =
            action(menu, (ends ? text("menu.disconnect") : text("menu.cancel")).toStdString(), [a] {
                if (a.disconnect) a.disconnect();
            });
        item->setObjectName(ends ? "disconnect" : "cancel");
        if (ends) showShortcut(menu, *item, QKeySequence(Qt::CTRL | Qt::Key_D));
    }
    for (const auto& receiver : connectable)
        action(menu, texts.menuConnectTo(receiver.name), [a, receiver] {
            if (a.connect) a.connect(receiver);
        })->setObjectName("connect");
    if (connected)
        action(menu, text("menu.arrange_displays").toStdString(), [a] {
            if (a.openDisplaySettings) a.openDisplaySettings();
        })->setObjectName("arrangeDisplays");
}

} // namespace lumivane
