#pragma once
#include "testing/ScopedEnvironment.h"
#include "testing/TempHome.h"

#include <QString>

#include <sys/types.h>

namespace lumivane::testkit {

// A message bus of the test's own (dbus-daemon), ended with the object, and with the test's
// process however that ends (testing/TiedChild.h). Its socket and configuration are in a folder of
// its own under TMPDIR, which goes with the object. It starts no service on demand: only what the
// case runs itself is on it.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    // Empty when the daemon did not start.
    const QString& address() const { return address_; }
    // The daemon's process, for tests of its end; -1 when it did not start.
    pid_t pid() const { return daemon_; }

private:
    TempDir folder_; // outlives the daemon
    pid_t daemon_ = -1;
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
