#pragma once
#include <QObject>

namespace lumivane {

// Which settings pane shows and whether the setup check was asked for: written by the window
// helper, followed by the settings window. Main thread only.
class QELSettingsNavigation final : public QObject {
    Q_OBJECT
public:
    enum class Tab { general, input, advanced, about };

    static QELSettingsNavigation& shared();

    Tab tab() const { return tab_; }
    void setTab(Tab tab);
    bool checkSetup() const { return checkSetup_; }
    void setCheckSetup(bool value);

Q_SIGNALS:
    void changed();

private:
    Tab tab_ = Tab::general;
    bool checkSetup_ = false;
};

} // namespace lumivane
