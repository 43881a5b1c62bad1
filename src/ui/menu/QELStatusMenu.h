#pragma once
#include "model/QELPhase.h"
#include "model/QELStrings.h"
#include "support/KGDisplaySenderLanguage.h"
#include "ui/menu/QELMenuActionQueue.h"
#include "ui/menu/QELStatusMenuActions.h"
#include "ui/menu/QELStatusMenuShape.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QKeySequence;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class QWidget;

namespace lumivane {

class KGMenuSliderTarget;
class QELSenderModel;

// Moves a shown popup wholly onto the screen it mostly lies on.
void qelKeepOnScreen(QWidget& popup);

// How a status menu meets the desktop; tests replace what they drive.
struct QELStatusMenuOptions {
    // How the action queue starts work.
    QELMenuActionQueue::Schedule schedule = QELMenuActionQueue::nextTurn;
    // Whether a docking tray shows the icon; the platform's answer when empty, and unused while
    // the icon goes over D-Bus.
    std::function<bool()> trayOnScreen;
    // Whether the tray draws the menu itself from a D-Bus export (no widget rows there);
    // asked of the session bus when empty.
    std::optional<bool> menuOverDBus;
    // Whether the panel that shows the icon is dark; unknown when empty or when it answers none.
    std::function<std::optional<bool>()> darkPanel;
};

// The program's tray icon and its one menu: what the system is doing, connecting, cancelling and
// ending a connection, the receiver's brightness and volume, picture and sound, the windows and
// quitting. The menu is built afresh each time it opens; while open it is rebuilt only when its
// shape changes, and other changes only retitle the status line. A chosen item's work runs after
// the menu has closed. Main thread only.
class QELStatusMenu final : public QObject {
    Q_OBJECT
public:
    using Options = QELStatusMenuOptions;

    static constexpr int kPresencePollMilliseconds = 5000;
    // The slider's step where the menu is drawn by the tray and has no widget rows.
    static constexpr double kPlainStep = 1.0 / 16;

    // The program's menu: puts up the tray icon at once, or once the tray host answers (until then
    // the icon counts as hidden and an adopted menu stands in), then follows the model.
    QELStatusMenu(QELSenderModel& model, QELStatusMenuActions actions, Options options = {},
                  QObject* parent = nullptr);
    // A preview for pictures: no tray icon, no subscriptions, no presence watch; the texts in
    // `language`. Fill a menu of your own with rebuild().
    QELStatusMenu(QELSenderModel& model, KGDisplaySenderLanguage language, QObject* parent = nullptr);
    ~QELStatusMenu() override;

    // Empties `menu` and fills it from the current state.
    void rebuild(QMenu& menu);
    // Takes `menu` (a window's menu button, where no tray shows the icon) as another way to the
    // same items: built afresh each time it opens, its items' work run after it closes, its
    // shortcuts taken while it is open.
    void adopt(QMenu& menu);

    // The tray's menu and icon; absent in a preview and while the tray host has not answered.
    QMenu* menu() const;
    QSystemTrayIcon* trayIcon() const { return tray_.get(); }
    QAction* statusLine() const { return statusLine_; }
    const QELMenuActionQueue& actionQueue() const { return queue_; }
    const std::vector<std::unique_ptr<KGMenuSliderTarget>>& sliderTargets() const { return sliderTargets_; }
    bool menuOverDBus() const { return menuOverDBus_; }

    // The menu's delegate calls (the tray menu's aboutToShow and aboutToHide lead here).
    void menuNeedsUpdate(QMenu& menu);
    void menuWillOpen(QMenu& menu);
    void menuDidClose(QMenu& menu);
    // A chosen item: its work goes to the queue; items without work are ignored.
    void runMenuAction(QAction& item);

    // The release on offer changed (the shell connects the update check here).
    void updateOfferChanged();
    // The panel's shade may have changed: the icon is drawn again to stand out from it.
    void panelShadeChanged();
    // Looks again whether the icon is on screen and tells the model when that changed.
    void updatePresence();
    // Whether the desktop has a tray for the icon; no while the tray host has not answered.
    bool trayAvailable() const;

protected:
    // The shortcuts shown in an open menu choose their items.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QELStatusMenu(QELSenderModel& model, QELStatusMenuActions actions, Options options,
                  std::optional<KGDisplaySenderLanguage> previewLanguage, QObject* parent);

    QELStrings strings() const;
    QELStatusMenuShape shape() const;
    QString statusText() const;

    void installItem();
    void wire(QMenu& menu);
    // The tray's menu or an adopted one.
    bool isOwn(const QMenu& menu) const;
    // The item of `menu` (or of the own menu it opened from) whose shortcut `keys` is.
    QAction* itemForKeys(QObject& watched, const QKeySequence& keys) const;
    void subscribe();
    void modelChanged();
    void updateButton(const QELPhase& phase);
    void retitleStatusLine();
    void refreshOpenMenu();
    // Lays the rows out before the menu is measured, and keeps the open menu on its screen.
    void settleSize(QMenu& menu);
    void refreshOpenMenuNextTurn();
    void watchPresence();

    // Builders (QELStatusMenu_Build.cpp, QELStatusMenu_Submenus.cpp).
    QAction* action(QMenu& menu, const std::string& title, QELMenuWork work);
    void showShortcut(QMenu& menu, QAction& item, const QKeySequence& keys);
    void addConnectionGroup(QMenu& menu);
    void addSliders(QMenu& menu);
    void addSlider(QMenu& menu, const QString& label, const char* name, double value, const char* low,
                   const char* high, std::function<void(double)> onChange);
    QAction* pictureSubmenu(QMenu& menu);
    QAction* soundSubmenu(QMenu& menu);
    // The text for `key` in the menu's language.
    QString text(std::string_view key) const;

    QPointer<QELSenderModel> model_;
    QELStatusMenuActions actions_;
    Options options_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    std::unique_ptr<QMenu> trayMenu_;
    std::vector<QPointer<QMenu>> adopted_;
    QELMenuActionQueue queue_;
    std::vector<std::unique_ptr<KGMenuSliderTarget>> sliderTargets_;
    QPointer<QAction> statusLine_;
    QPointer<QMenu> openMenu_;
    std::optional<QELStatusMenuShape> builtShape_;
    std::optional<KGDisplaySenderLanguage> previewLanguage_;
    bool menuOverDBus_ = false;
    std::unique_ptr<QTimer> presencePoll_;
    std::vector<QMetaObject::Connection> cancellables_;

    // The last values the subscriptions saw, so each reacts only to a change of its own.
    QELPhase seenPhase_;
    bool seenScreenSharing_ = false;
    bool seenNotice_ = false;
    std::optional<std::string> seenSecurityKey_;
    std::optional<std::string> seenUpdate_;
};

} // namespace lumivane
