#include "platform/linux/DBusPowerEvents.h"

#include "platform/DBusAnswer.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFileInfo>
#include <QThread>

#include <functional>

#include <unistd.h>

namespace lumivane {

namespace {
constexpr const char* kLogin = "org.freedesktop.login1";
// The question is asked once, at the start, and waits on nothing: a logind busy at login may
// take seconds, and a question given up too soon leaves the session's lock unheard for the run.
constexpr int kLogindCallTimeoutMs = 25000;

// Asks logind for this process's login session without waiting: logind is another process, asked
// as the program starts. `done` gets its object path, or empty when logind does not know it or
// does not answer in time.
void askLoginSessionPath(QDBusConnection& bus, QObject* context, std::function<void(const QString&)> done) {
    auto call = QDBusMessage::createMethodCall(kLogin, "/org/freedesktop/login1",
                                               "org.freedesktop.login1.Manager", "GetSessionByPID");
    call << static_cast<uint>(getpid());
    whenDBusAnswers(bus.asyncCall(call, kLogindCallTimeoutMs), context,
                    [done = std::move(done)](const QDBusMessage& reply) {
                        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
                            return done({});
                        done(qvariant_cast<QDBusObjectPath>(reply.arguments().first()).path());
                    });
}
} // namespace

std::shared_ptr<PowerEvents> DBusPowerEvents::make() {
    std::shared_ptr<DBusPowerEvents> events(new DBusPowerEvents());
    // D-Bus signals are delivered through the application's event loop; without one there is
    // nothing to listen with.
    auto* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) events->subscribe();
    return events;
}

void DBusPowerEvents::subscribe() {
    QDBusConnection system = QDBusConnection::systemBus();
    if (system.isConnected()) {
        system.connect(kLogin, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
                       this, SLOT(prepareForSleep(bool)));
        askLoginSessionPath(system, this, [this, system](const QString& session) mutable {
            if (session.isEmpty()) return;
            system.connect(kLogin, session, "org.freedesktop.login1.Session", "Lock", this,
                           SLOT(sessionLocked()));
            system.connect(kLogin, session, "org.freedesktop.login1.Session", "Unlock", this,
                           SLOT(sessionUnlocked()));
            system.connect(kLogin, session, "org.freedesktop.DBus.Properties", "PropertiesChanged", this,
                           SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
        });
    }
    // Without an address the library would try to launch a bus of its own.
    const QString runtimeBus = qEnvironmentVariable("XDG_RUNTIME_DIR") + "/bus";
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") &&
        (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") || !QFileInfo::exists(runtimeBus)))
        return;
    QDBusConnection sessionBus = QDBusConnection::sessionBus();
    if (sessionBus.isConnected()) {
        for (const char* path : {"/org/freedesktop/ScreenSaver", "/ScreenSaver"})
            sessionBus.connect(QString(), path, "org.freedesktop.ScreenSaver", "ActiveChanged", this,
                               SLOT(screensaverActiveChanged(bool)));
    }
}

void DBusPowerEvents::prepareForSleep(bool start) {
    if (start) {
        post(Event::willSleep);
        post(Event::screensDidSleep);
    } else {
        post(Event::didWake);
        post(Event::screensDidWake);
    }
}

void DBusPowerEvents::setLocked(bool locked) {
    if (locked == locked_) return;
    locked_ = locked;
    post(locked ? Event::screenLocked : Event::screenUnlocked);
}

void DBusPowerEvents::sessionLocked() {
    setLocked(true);
}

void DBusPowerEvents::sessionUnlocked() {
    setLocked(false);
}

void DBusPowerEvents::sessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                               const QStringList&) {
    auto hint = changed.find("LockedHint");
    if (interface == "org.freedesktop.login1.Session" && hint != changed.end()) setLocked(hint->toBool());
}

void DBusPowerEvents::screensaverActiveChanged(bool active) {
    post(active ? Event::screensaverStarted : Event::screensaverStopped);
}

} // namespace lumivane
