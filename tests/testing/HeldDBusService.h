#pragma once
#include "testing/HeldDBusCalls.h"

#include <QDBusConnection>
#include <QString>
#include <QStringList>

#include <string>
#include <utility>

namespace lumivane::testkit {

// A service of the test's own on a bus, as a daemon that hangs: a connection of its own holding
// `names`, whose object at `path` takes every call and keeps it unanswered (HeldDBusCalls). It
// leaves the bus when it goes, however the case ended.
class HeldDBusService {
public:
    HeldDBusService(const QString& address, QString connectionName, QString path, const QStringList& names,
                    QDBusConnection::VirtualObjectRegisterOption options = QDBusConnection::SingleNode)
        : connectionName_(std::move(connectionName)), path_(std::move(path)),
          connection_(QDBusConnection::connectToBus(address, connectionName_)) {
        if (!connection_.isConnected())
            failure_ = "not connected to " + address.toStdString();
        else if (!connection_.registerVirtualObject(path_, &calls_, options))
            failure_ = "no object at " + path_.toStdString();
        for (const auto& name : names)
            if (failure_.empty() && !connection_.registerService(name))
                failure_ = "the bus refused " + name.toStdString();
    }
    ~HeldDBusService() {
        connection_.unregisterObject(path_, QDBusConnection::UnregisterTree);
        QDBusConnection::disconnectFromBus(connectionName_);
    }
    HeldDBusService(const HeldDBusService&) = delete;
    HeldDBusService& operator=(const HeldDBusService&) = delete;

    // Whether it holds its object and every name; failure() says what it lacks.
    bool registered() const { return failure_.empty(); }
    const std::string& failure() const { return failure_; }
    HeldDBusCalls& calls() { return calls_; }

private:
    const QString connectionName_, path_;
    HeldDBusCalls calls_;
    QDBusConnection connection_;
    std::string failure_;
};

} // namespace lumivane::testkit
