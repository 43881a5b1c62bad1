#pragma once
#include <QObject>

#include <memory>

namespace lumivane {

// Whether a tray host (a notification area that docks icons) is on the desktop now, and word when
// that changes. Qt's own answer on X stays yes once a tray has come and gone while the program
// runs, so on X the owner of the tray's selection is followed instead. Main thread only.
class TrayPresence : public QObject {
    Q_OBJECT
public:
    virtual bool trayShown() const = 0;

    // On an X display: the owner of "_NET_SYSTEM_TRAY_S<screen>" as the X server reports it.
    // Null elsewhere, or when that cannot be watched: Qt's answer is then the one to go by.
    static std::unique_ptr<TrayPresence> forDesktop();

Q_SIGNALS:
    void changed();
};

} // namespace lumivane
