// How the registry brings the main window and the settings up for code outside the windows.
#include "shell/QELWindowRegistry.h"

#include "shell/QELWindowReach.h"
#include "support/QELLog.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

namespace lumivane {

namespace {

// The first main window the test accepts, in the application's order.
QWidget* firstMainWindow(const std::function<bool(const QWidget&)>& accept) {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (QELWindowRegistry::isMainWindow(*window) && accept(*window)) return window;
    return nullptr;
}

void bringToFront(QWidget& window) {
    if (window.isMinimized()) window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    QELWindowReach::bringInReach(window);
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace

bool QELWindowRegistry::isMainWindow(const QWidget& window) {
    return window.isWindow() && window.objectName().startsWith(QLatin1String("main"));
}

bool QELWindowRegistry::isMainShown() const {
    return firstMainWindow([](const QWidget& w) { return w.isVisible() && !w.isMinimized(); }) != nullptr;
}

void QELWindowRegistry::showMain() {
    // A window hidden (closed) but not minimised is not reused: opening it again places it.
    QWidget* window = firstMainWindow([](const QWidget& w) { return w.isVisible() || w.isMinimized(); });
    if (window)
        bringToFront(*window);
    else
        open("main");
    ++runningChecks_;
    ensureMainIsKey(1);
}

void QELWindowRegistry::ensureMainIsKey(int attempt) {
    QTimer::singleShot(attempt == 1 ? 0 : kRecheckMilliseconds, this,
                       [this, attempt] { checkMainIsKey(attempt); });
}

void QELWindowRegistry::checkMainIsKey(int attempt) {
    QWidget* window = firstMainWindow([](const QWidget& w) { return w.isVisible(); });
    const bool active = QGuiApplication::applicationState() == Qt::ApplicationActive;
    if (active && window && QApplication::activeWindow() == window) {
        --runningChecks_;
        return;
    }
    if (attempt >= kLastCheck) {
        QELLog::note(std::string("[qel] the window did not become key (active=") +
                     (active ? "true" : "false") + ", window=" + (window ? "true" : "false") + ")");
        --runningChecks_;
        return;
    }
    if (attempt >= 2)
        QELLog::note("[qel] the window is not key yet (try " + std::to_string(attempt) +
                     "); activating again");
    if (window) bringToFront(*window);
    ensureMainIsKey(attempt + 1);
}

void QELWindowRegistry::showSettings(std::optional<QELSettingsNavigation::Tab> tab, bool checkSetup) {
    auto& navigation = QELSettingsNavigation::shared();
    if (tab) navigation.setTab(*tab);
    if (checkSetup) navigation.setCheckSetup(true);
    open("settings");
}

} // namespace lumivane
