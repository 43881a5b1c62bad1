// How the registry brings the main window and the settings up for code outside the windows.
#include "shell/QELWindowRegistry.h"

#include "shell/QELWindowReach.h"
#include "support/QELLog.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace lumivane {

namespace {

// The first main window the test accepts, in the application's order.
QWidget* firstMainWindow(const std::function<bool(const QWidget&)>& accept) {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (QELWindowRegistry::isMainWindow(*window) && accept(*window)) return window;
    return nullptr;
}

bool onWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// `remap`: a Wayland window is mapped anew unless the program is active, for the compositor may
// have minimised it without a word and only raises a new window unasked.
void bringToFront(QWidget& window, bool remap) {
    if (remap && onWayland() && window.isVisible() &&
        QGuiApplication::applicationState() != Qt::ApplicationActive) {
        QELLog::note("[qel] mapping the main window anew to bring it to the front");
        window.hide();
    }
    QELWindowReach::bringInReach(window);
    QELWindowReach::showOnTop(window);
}

} // namespace

bool QELWindowRegistry::isMainWindow(const QWidget& window) {
    return window.isWindow() && window.objectName().startsWith(QLatin1String("main"));
}

void QELWindowRegistry::showMain() {
    // A window hidden (closed) but not minimised is not reused: opening it again places it.
    QWidget* window = firstMainWindow([](const QWidget& w) { return w.isVisible() || w.isMinimized(); });
    if (window)
        bringToFront(*window, true);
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
    // A window hidden and shown again at once gets the focus back before the toolkit has heard
    // that it lost it: the toolkit keeps it as its focus window but has no active widget, and the
    // window stays drawn and treated as inactive. The focus it holds is what counts.
    if (window && QApplication::activeWindow() != window && window->windowHandle() &&
        QGuiApplication::focusWindow() == window->windowHandle())
        QApplication::setActiveWindow(window);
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
    if (window) bringToFront(*window, false);
    ensureMainIsKey(attempt + 1);
}

void QELWindowRegistry::showSettings(std::optional<QELSettingsNavigation::Tab> tab, bool checkSetup) {
    auto& navigation = QELSettingsNavigation::shared();
    if (tab) navigation.setTab(*tab);
    if (checkSetup) navigation.setCheckSetup(true);
    open("settings");
}

} // namespace lumivane
