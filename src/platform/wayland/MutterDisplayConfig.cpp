#include "platform/wayland/MutterDisplayConfig.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariantMap>

namespace lumivane {
namespace {

// The monitor's identity, (connector, vendor, product, serial).
struct MonitorSpec {
    QString connector, vendor, product, serial;
};

void readSpec(const QDBusArgument& in, MonitorSpec& spec) {
    in.beginStructure();
    in >> spec.connector >> spec.vendor >> spec.product >> spec.serial;
    in.endStructure();
}

bool isTrue(const QVariantMap& properties, const char* key) {
    const auto value = properties.value(key);
    return value.canConvert<QDBusVariant>() ? value.value<QDBusVariant>().variant().toBool() : value.toBool();
}

// GetCurrentState: (u serial, a((ssss)a(siiddada{sv})a{sv}) monitors,
//                   a(iiduba(ssss)a{sv}) logical_monitors, a{sv} properties)
std::vector<MutterMonitor> readState(const QDBusArgument& monitorsArg, const QDBusArgument& logicalArg) {
    std::vector<MutterMonitor> monitors;
    monitorsArg.beginArray();
    while (!monitorsArg.atEnd()) {
        MutterMonitor monitor;
        MonitorSpec spec;
        monitorsArg.beginStructure();
        readSpec(monitorsArg, spec);
        monitorsArg.beginArray();
        while (!monitorsArg.atEnd()) {
            QString id;
            int width = 0, height = 0;
            double refresh = 0, preferredScale = 0;
            QList<double> scales;
            QVariantMap properties;
            monitorsArg.beginStructure();
            monitorsArg >> id >> width >> height >> refresh >> preferredScale >> scales >> properties;
            monitorsArg.endStructure();
            if (isTrue(properties, "is-current")) {
                monitor.width = width;
                monitor.height = height;
            }
        }
        monitorsArg.endArray();
        QVariantMap properties;
        monitorsArg >> properties;
        monitorsArg.endStructure();
        monitor.connector = spec.connector;
        monitor.vendor = spec.vendor;
        monitor.product = spec.product;
        monitors.push_back(monitor);
    }
    monitorsArg.endArray();

    logicalArg.beginArray();
    while (!logicalArg.atEnd()) {
        int x = 0, y = 0;
        double scale = 0;
        uint transform = 0;
        bool primary = false;
        logicalArg.beginStructure();
        logicalArg >> x >> y >> scale >> transform >> primary;
        logicalArg.beginArray();
        while (!logicalArg.atEnd()) {
            MonitorSpec spec;
            readSpec(logicalArg, spec);
            for (auto& monitor : monitors) {
                if (monitor.connector != spec.connector) continue;
                monitor.primary = primary;
                monitor.x = x;
                monitor.y = y;
            }
        }
        logicalArg.endArray();
        QVariantMap properties;
        logicalArg >> properties;
        logicalArg.endStructure();
    }
    logicalArg.endArray();
    return monitors;
}

} // namespace

std::optional<std::vector<MutterMonitor>> mutterMonitors(const QDBusConnection& bus, QString& error) {
    auto message =
        QDBusMessage::createMethodCall("org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
                                       "org.gnome.Mutter.DisplayConfig", "GetCurrentState");
    const auto reply = bus.call(message);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        error = QStringLiteral("the compositor's display configuration did not answer: %1")
                    .arg(reply.errorMessage());
        return std::nullopt;
    }
    if (reply.signature() != QStringLiteral("ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv}")) {
        error = QStringLiteral("the compositor's display configuration has an unknown shape: %1")
                    .arg(reply.signature());
        return std::nullopt;
    }
    const auto arguments = reply.arguments();
    return readState(arguments.at(1).value<QDBusArgument>(), arguments.at(2).value<QDBusArgument>());
}

QString mutterMainConnector(const std::vector<MutterMonitor>& monitors) {
    for (const auto& monitor : monitors)
        if (monitor.primary) return monitor.connector;
    return monitors.empty() ? QString() : monitors.front().connector;
}

} // namespace lumivane
