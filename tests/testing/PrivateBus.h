#pragma once
#include "testing/ScopedEnvironment.h"

#include <QProcess>
#include <QString>

namespace lumivane::testkit {

// A message bus of the test's own (dbus-daemon), ended with the object.
class PrivateBus {
public:
    PrivateBus() {
        daemon_.setProgram("dbus-daemon");
        daemon_.setArguments({"--session", "--nofork", "--print-address=1"});
        daemon_.start();
        if (daemon_.waitForReadyRead(10000)) address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus() {
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    // Empty when the daemon did not start.
    const QString& address() const { return address_; }

private:
    QProcess daemon_;
    QString address_;
};

// Two buses of the test's own standing for the system and the session bus: this process's
// DBUS_SYSTEM_BUS_ADDRESS and DBUS_SESSION_BUS_ADDRESS name them for as long as they live.
class PrivateSystemAndSessionBuses {
public:
    // An address is empty when its daemon did not start.
    const QString& system() const { return system_.address(); }
    const QString& session() const { return session_.address(); }

private:
    PrivateBus system_, session_;
    ScopedEnvironment addresses_{{"DBUS_SYSTEM_BUS_ADDRESS", system_.address().toStdString()},
                                 {"DBUS_SESSION_BUS_ADDRESS", session_.address().toStdString()}};
};

} // namespace lumivane::testkit
