#include "platform/SystemdUnits.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <atomic>
#include <cstdlib>

namespace lumivane::SystemdUnits {

std::optional<std::string> fileState(const std::string& unit, const std::string& busAddress) {
    static std::atomic<int> serial{0};
    const QString name = QStringLiteral("lumivane-systemd-units-%1").arg(serial++);
    std::optional<std::string> result;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(busAddress), name);
        if (bus.isConnected()) {
            auto call = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.systemd1"), QStringLiteral("/org/freedesktop/systemd1"),
                QStringLiteral("org.freedesktop.systemd1.Manager"), QStringLiteral("GetUnitFileState"));
            call << QString::fromStdString(unit);
            const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
            if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1) {
                result = reply.arguments().front().toString().toStdString();
            } else if (reply.type() == QDBusMessage::ErrorMessage &&
                       (reply.errorName() == QLatin1String("org.freedesktop.systemd1.NoSuchUnit") ||
                        reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.FileNotFound"))) {
                result = "not-found";
            }
        }
    }
    QDBusConnection::disconnectFromBus(name);
    return result;
}

std::string systemBusAddress() {
    const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (address && *address) return address;
    return "unix:path=/run/dbus/system_bus_socket";
}

std::optional<std::string> sessionBusAddress() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return std::string(address);
    return std::nullopt;
}

} // namespace lumivane::SystemdUnits
