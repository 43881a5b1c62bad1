#pragma once
#include "console/statusitem/KGMenuToggleRowView.h"
#include "model/KGConsoleModel.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;

namespace lumivane {

class KGMenuSliderTarget;

// The engine's compact console as a menu: the product name and the summary, for each connected
// session a brightness slider and its Night Shift / True Tone toggles, then the commands. The
// menu is rebuilt each time it is about to open; a chosen command runs only after it has closed.
// The program's own tray item is the status-bar menu; this controller works on a menu it is
// given and puts up no tray icon of its own.
class KGDisplaySenderStatusItemController final : public QObject {
public:
    KGDisplaySenderStatusItemController(KGConsoleModel& model, QMenu& menu, QObject* parent = nullptr);
    ~KGDisplaySenderStatusItemController() override;

    // The menu's about-to-open and closed moments (its aboutToShow and aboutToHide). A command
    // chosen in the menu runs once, on the turn after the close; a close without a choice runs none.
    void menuNeedsUpdate();
    void menuDidClose();

    // The commands: each only records itself; the last one chosen runs once the menu has closed.
    void showMainWindow();
    void addSession();
    void stopAll();
    void hideStatusItem();
    void quitApp();
    bool hasPendingAction() const { return static_cast<bool>(pendingMenuAction_); }

    const std::vector<std::unique_ptr<KGMenuSliderTarget>>& sliderTargets() const { return sliderTargets_; }
    const std::vector<KGMenuToggleRowView*>& toggleRows() const { return toggleRows_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether an object is the menu or lies within it (a submenu, a row).
    bool holds(const QObject* object) const;
    void runChosenCommand();
    void rebuildMenuItems(QMenu& menu);
    void addSessionRows(QMenu& menu, const KGConsoleSession& session, bool titled);
    QAction* addCommand(QMenu& menu, const char* key, const char* objectName,
                        void (KGDisplaySenderStatusItemController::*command)());
    QString keyed(const char* key) const;
    QString brightnessMenuLabel() const;
    QString nightShiftMenuLabel() const;
    QString trueToneMenuLabel() const;
    QString connectionInfoMenuLabel() const;
    QString onWord() const;
    QString offWord() const;

    QPointer<KGConsoleModel> model_;
    QPointer<QMenu> menu_;
    std::function<void()> pendingMenuAction_;
    std::vector<std::unique_ptr<KGMenuSliderTarget>> sliderTargets_;
    std::vector<KGMenuToggleRowView*> toggleRows_;
};

} // namespace lumivane
