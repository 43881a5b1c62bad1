#pragma once
#include <QObject>

#include <functional>
#include <optional>

namespace lumivane {

// The work of a chosen menu item: runs on the main thread.
using QELMenuWork = std::function<void()>;

// Holds the work of a chosen status-menu item until the menu has closed, then starts it on a
// later turn of the main loop, so it never runs inside the menu's own event handling (a window
// it opens would come up under the closing menu). Only the last choice made while the menu is
// open runs; opening the menu again drops what is still pending. Main thread only.
class QELMenuActionQueue {
public:
    using Schedule = std::function<void(QELMenuWork)>;

    // Runs the work on the next turn of the main loop.
    static void nextTurn(QELMenuWork work);

    explicit QELMenuActionQueue(Schedule schedule = nextTurn) : schedule_(std::move(schedule)) {}

    bool isOpen() const { return isOpen_; }
    bool hasPending() const { return pending_.has_value(); }

    // A chosen item's work: started at once while closed, kept (replacing any other) while open.
    void run(QELMenuWork work);
    // The menu is about to show: pending work is dropped.
    void opened();
    // The menu has closed: pending work is started.
    void closed();

private:
    Schedule schedule_;
    bool isOpen_ = false;
    std::optional<QELMenuWork> pending_;
};

// The work an actionable menu item carries, as a child of its QAction: the item owns its work
// and a rebuilt menu drops it with the item.
class QELMenuAction final : public QObject {
    Q_OBJECT
public:
    QELMenuAction(QELMenuWork work, QObject* item) : QObject(item), work(std::move(work)) {}
    QELMenuWork work;
};

} // namespace lumivane
