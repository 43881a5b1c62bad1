#pragma once
#include <QObject>

namespace lumivane {

// Which settings pane shows and whether the Advanced pane should run its setup check. Written by
// the window helper and by the person's choice of tab, followed by the settings window; the
// Advanced pane consumes the check request. One per process. Main thread only.
class QELSettingsNavigation final : public QObject {
    Q_OBJECT
public:
    enum class Tab { general, input, advanced, about };

    static QELSettingsNavigation& shared();
    // A separate instance, for tests and pictures that must not touch the shared one.
    QELSettingsNavigation() = default;

    Tab tab() const { return tab_; }
    void setTab(Tab tab);
    bool checkSetup() const { return checkSetup_; }
    void setCheckSetup(bool value);

Q_SIGNALS:
    // After either value changed.
    void changed();
    void tabChanged(lumivane::QELSettingsNavigation::Tab tab);
    void checkSetupChanged(bool value);

private:
    Tab tab_ = Tab::general;
    bool checkSetup_ = false;
};

} // namespace lumivane
