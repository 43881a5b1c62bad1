#pragma once
#include "ui/settings/QELSettingsNavigation.h"

#include <QObject>

#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace lumivane {

// How code outside the windows (the status menu, a reopen, the phase views' buttons) brings up
// the main window or the settings. The windows hand over their open actions each time they show;
// the last one wins and nothing clears them. Main thread only.
class QELWindows final : public QObject {
    Q_OBJECT
public:
    static constexpr int kLastCheck = 4;
    static constexpr int kRecheckMilliseconds = 500;

    static QELWindows& shared();

    // Opens the window of an identifier ("main", "about", "advanced").
    std::function<void(const std::string& id)> openWindow;
    std::function<void()> openSettings;

    // A top-level window whose object name begins with "main".
    static bool isMainWindow(const QWidget& window);
    // A main window visible and not minimised.
    bool isMainShown() const;
    // Brings the main window (or a new one) to the front, then checks at 0, 0.5, 1.0 and 1.5 s
    // that it became the active window, activating it again until it has.
    void showMain();
    // Chooses the pane when one is given, asks for the setup check only when `checkSetup` is true
    // (it never clears it), then shows the settings.
    void showSettings(std::optional<QELSettingsNavigation::Tab> tab, bool checkSetup);

    // Chains of checks still running (tests wait for them to end).
    int runningChecks() const { return runningChecks_; }

Q_SIGNALS:
    // No open-settings action is stored: whoever owns the settings window shows it.
    void showSettingsWindow();

private:
    void ensureMainIsKey(int attempt);
    void checkMainIsKey(int attempt);

    int runningChecks_ = 0;
};

} // namespace lumivane
