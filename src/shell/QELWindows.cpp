#include "shell/QELWindows.h"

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
        if (QELWindows::isMainWindow(*window) && accept(*window)) return window;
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

QELWindows& QELWindows::shared() {
    static auto* windows = new QELWindows; // lives as long as the process
    return *windows;
}

bool QELWindows::isMainWindow(const QWidget& window) {
    return window.isWindow() && window.objectName().startsWith(QLatin1String("main"));
}

bool QELWindows::isMainShown() const {
    return firstMainWindow([](const QWidget& w) { return w.isVisible() && !w.isMinimized(); }) != nullptr;
}

void QELWindows::showMain() {
    // A window hidden (closed) but not minimised is not reused: the open action makes it show.
    QWidget* window = firstMainWindow([](const QWidget& w) { return w.isVisible() || w.isMinimized(); });
    if (window)
        bringToFront(*window);
    else if (openWindow)
        openWindow("main");
    else if (openAtStart)
        openAtStart("main");
    ++runningChecks_;
    ensureMainIsKey(1);
}

void QELWindows::ensureMainIsKey(int attempt) {
    QTimer::singleShot(attempt == 1 ? 0 : kRecheckMilliseconds, this,
                       [this, attempt] { checkMainIsKey(attempt); });
}

void QELWindows::checkMainIsKey(int attempt) {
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

void QELWindows::showSettings(std::optional<QELSettingsNavigation::Tab> tab, bool checkSetup) {
    auto& navigation = QELSettingsNavigation::shared();
    if (tab) navigation.setTab(*tab);
    if (checkSetup) navigation.setCheckSetup(true);
    if (openSettings)
        openSettings();
    else
        Q_EMIT showSettingsWindow();
}

} // namespace lumivane
