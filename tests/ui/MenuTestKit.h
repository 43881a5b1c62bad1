#pragma once
#include "model/QELSenderModel.h"
#include "ui/menu/QELStatusMenu.h"

#include <QMenu>

#include <memory>
#include <string>
#include <vector>

namespace lumivane::testkit {

// A status menu over a preview model, with every action recorded ("connect:receiver:A",
// "showMain", "brightness:0.5"), the action queue's work held until the test runs it, and the
// tray's presence in the test's hands.
struct MenuRig {
    explicit MenuRig(QELSenderModel::Preview preview = {}) : model(preview) {}

    QELStatusMenu& make(bool overDBus = false);
    QELStatusMenuActions recording();
    // The tray's menu as the person opens it and closes it.
    QMenu& open();
    void close();
    // Runs the work the queue started, in order.
    void runScheduled();

    QELSenderModel model;
    std::vector<std::string> calls;
    std::vector<QELMenuWork> scheduled;
    std::optional<std::string> update;
    bool trayOnScreen = true;
    std::optional<bool> darkPanel;
    std::unique_ptr<QELStatusMenu> menu;
};

// The items of a menu by object name, "|" for a separator.
std::vector<std::string> layout(const QMenu& menu);
// An item by object name, in the menu or its submenus.
QAction* item(const QMenu& menu, const QString& name);
QMenu* submenu(const QMenu& menu, const QString& name);
// Runs what is queued on the main loop.
void turn();

} // namespace lumivane::testkit
