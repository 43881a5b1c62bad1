#pragma once
#include "platform/PowerEvents.h"

#include <QObject>

#include <memory>

namespace lumivane {

// Power signals from D-Bus: logind's PrepareForSleep (going to sleep, then waking: the machine
// and its screens wake together here), the login session's Lock and Unlock and its LockedHint
// (set by the screen locker once the screen is locked; each change of the lock is posted once),
// and the screensaver's ActiveChanged. Without a bus, or without an application object to receive on, it
// stays silent.
class DBusPowerEvents final : public QObject, public PowerEvents {
    Q_OBJECT
public:
    static std::shared_ptr<PowerEvents> make();

private Q_SLOTS:
    void prepareForSleep(bool start);
    void sessionLocked();
    void sessionUnlocked();
    void screensaverActiveChanged(bool active);
    void sessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                  const QStringList& invalidated);

private:
    DBusPowerEvents() = default;
    void subscribe();
    void setLocked(bool locked);

    bool locked_ = false;
};

} // namespace lumivane
