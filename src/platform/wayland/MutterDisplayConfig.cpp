#include "platform/wayland/MutterDisplayConfig.h"

#include "platform/DBusAnswer.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace lumivane {
namespace {

// What a desk can hold, with room to spare: more is an answer we do not trust.
constexpr int kMaxMonitors = 64;
constexpr int kMaxModes = 4096;
constexpr int kMaxMonitorSide = 32768;
constexpr double kMaxScale = 16;
constexpr uint32_t kMaxTransform = 7; // the four turns, each also flipped
constexpr uint32_t kLogicalLayoutMode = 1;

constexpr char kStateSignature[] = "ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv}";

// The monitor's identity, (connector, vendor, product, serial).
struct MonitorSpec {
    QString connector, vendor, product, serial;
};

void readSpec(const QDBusArgument& in, MonitorSpec& spec) {
    in.beginStructure();
    in >> spec.connector >> spec.vendor >> spec.product >> spec.serial;
    in.endStructure();
}

QVariant plain(const QVariant& value) {
    return value.canConvert<QDBusVariant>() ? value.value<QDBusVariant>().variant() : value;
}

// A flag of the answer: true only when it is there as a boolean that says so.
bool flag(const QVariantMap& properties, const char* key) {
    const auto value = plain(properties.value(key));
    return value.metaType().id() == QMetaType::Bool && value.toBool();
}

// Keeps the first fault found. The readers note a fault and read on to the end of what they
// began: a structure left open half-read is never freed.
void fault(QString& error, const QString& what) {
    if (error.isEmpty()) error = what;
}

// Reads one monitor; false with `error` when it is not one a desk can have.
bool readMonitor(const QDBusArgument& in, MutterMonitor& monitor, QString& error) {
    MonitorSpec spec;
    in.beginStructure();
    readSpec(in, spec);
    monitor.connector = spec.connector;
    monitor.vendor = spec.vendor;
    monitor.product = spec.product;
    monitor.serial = spec.serial;
    int modes = 0;
    in.beginArray();
    while (!in.atEnd()) {
        QString id;
        int width = 0, height = 0;
        double refresh = 0, preferredScale = 0;
        QList<double> scales;
        QVariantMap properties;
        in.beginStructure();
        in >> id >> width >> height >> refresh >> preferredScale >> scales >> properties;
        in.endStructure();
        if (++modes > kMaxModes)
            fault(error, QStringLiteral("monitor %1 lists too many modes").arg(spec.connector));
        if (!flag(properties, "is-current") || !monitor.modeID.isEmpty()) continue;
        if (width <= 0 || height <= 0 || width > kMaxMonitorSide || height > kMaxMonitorSide ||
            !std::isfinite(refresh) || refresh < 0) {
            fault(error, QStringLiteral("monitor %1 has an impossible mode %2x%3@%4")
                             .arg(spec.connector)
                             .arg(width)
                             .arg(height)
                             .arg(refresh));
            continue;
        }
        monitor.modeID = id;
        monitor.width = width;
        monitor.height = height;
        monitor.refresh = refresh;
    }
    in.endArray();
    QVariantMap properties;
    in >> properties;
    in.endStructure();
    monitor.builtin = flag(properties, "is-builtin");
    if (spec.connector.isEmpty()) fault(error, QStringLiteral("a monitor has no connector"));
    return error.isEmpty();
}

bool readLogical(const QDBusArgument& in, MutterLogicalMonitor& logical, QString& error) {
    in.beginStructure();
    in >> logical.x >> logical.y >> logical.scale >> logical.transform >> logical.primary;
    size_t listed = 0;
    in.beginArray();
    while (!in.atEnd()) {
        MonitorSpec spec;
        readSpec(in, spec);
        if (++listed <= size_t(kMaxMonitors)) logical.connectors.push_back(spec.connector);
    }
    in.endArray();
    QVariantMap properties;
    in >> properties;
    in.endStructure();
    if (!std::isfinite(logical.scale) || logical.scale <= 0 || logical.scale > kMaxScale ||
        logical.transform > kMaxTransform || std::abs(logical.x) > kMaxMonitorSide * kMaxMonitors ||
        std::abs(logical.y) > kMaxMonitorSide * kMaxMonitors || listed == 0 || listed > size_t(kMaxMonitors))
        fault(error, QStringLiteral("a logical monitor at %1,%2 has scale %3, transform %4 and %5 monitors")
                         .arg(logical.x)
                         .arg(logical.y)
                         .arg(logical.scale)
                         .arg(logical.transform)
                         .arg(listed));
    return error.isEmpty();
}

// Places each monitor in its logical monitor: its size there follows the layout's mode (scaled
// in a logical layout, pixels in a physical one) and turns with it.
void placeMonitors(MutterLayout& layout, bool logicalLayout) {
    for (size_t index = 0; index < layout.logical.size(); ++index) {
        const auto& logical = layout.logical[index];
        for (const auto& connector : logical.connectors) {
            auto it = std::find_if(layout.monitors.begin(), layout.monitors.end(),
                                   [&](const MutterMonitor& m) { return m.connector == connector; });
            if (it == layout.monitors.end() || it->logicalIndex >= 0) continue;
            it->logicalIndex = int(index);
            it->x = logical.x;
            it->y = logical.y;
            it->scale = logical.scale;
            it->primary = logical.primary;
            const bool turned = logical.transform % 2 == 1;
            const double width = turned ? it->height : it->width;
            const double height = turned ? it->width : it->height;
            it->logicalWidth = int(std::lround(logicalLayout ? width / logical.scale : width));
            it->logicalHeight = int(std::lround(logicalLayout ? height / logical.scale : height));
        }
    }
}

std::optional<MutterLayout> readState(const QList<QVariant>& arguments, QString& error) {
    MutterLayout layout;
    layout.serial = arguments.at(0).toUInt();

    const auto monitorsArg = arguments.at(1).value<QDBusArgument>();
    monitorsArg.beginArray();
    while (!monitorsArg.atEnd()) {
        MutterMonitor monitor;
        if (!readMonitor(monitorsArg, monitor, error)) continue;
        if (layout.monitor(monitor.connector))
            fault(error, QStringLiteral("monitor %1 is listed twice").arg(monitor.connector));
        if (layout.monitors.size() >= size_t(kMaxMonitors))
            fault(error, QStringLiteral("more than %1 monitors are listed").arg(kMaxMonitors));
        if (error.isEmpty()) layout.monitors.push_back(std::move(monitor));
    }
    monitorsArg.endArray();

    const auto logicalArg = arguments.at(2).value<QDBusArgument>();
    logicalArg.beginArray();
    while (!logicalArg.atEnd()) {
        MutterLogicalMonitor logical;
        if (!readLogical(logicalArg, logical, error)) continue;
        if (layout.logical.size() >= size_t(kMaxMonitors))
            fault(error, QStringLiteral("more than %1 logical monitors are listed").arg(kMaxMonitors));
        if (error.isEmpty()) layout.logical.push_back(std::move(logical));
    }
    logicalArg.endArray();

    QVariantMap properties;
    arguments.at(3).value<QDBusArgument>() >> properties;
    if (!error.isEmpty()) return std::nullopt;
    const auto mode = plain(properties.value("layout-mode"));
    placeMonitors(layout, mode.metaType().id() == QMetaType::UInt && mode.toUInt() == kLogicalLayoutMode);
    return layout;
}

} // namespace

const MutterMonitor* MutterLayout::monitor(const QString& connector) const {
    for (const auto& m : monitors)
        if (m.connector == connector) return &m;
    return nullptr;
}

QDBusMessage mutterLayoutQuestion() {
    return QDBusMessage::createMethodCall("org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
                                          "org.gnome.Mutter.DisplayConfig", "GetCurrentState");
}

std::optional<MutterLayout> mutterLayoutOfReply(const QDBusMessage& reply, QString& error) {
    if (reply.type() != QDBusMessage::ReplyMessage) {
        error = QStringLiteral("the compositor's display configuration did not answer: %1")
                    .arg(reply.errorMessage());
        return std::nullopt;
    }
    if (reply.signature() != QLatin1String(kStateSignature)) {
        error = QStringLiteral("the compositor's display configuration has an unknown shape: %1")
                    .arg(reply.signature());
        return std::nullopt;
    }
    auto layout = readState(reply.arguments(), error);
    if (!layout) error = QStringLiteral("the compositor's display configuration is not usable: ") + error;
    return layout;
}

void askMutterLayout(const QDBusConnection& bus, QObject* context, MutterLayoutAnswer done) {
    whenDBusAnswers(bus.asyncCall(mutterLayoutQuestion()), context,
                    [done = std::move(done)](const QDBusMessage& reply) {
                        QString error;
                        auto layout = mutterLayoutOfReply(reply, error);
                        done(std::move(layout), error);
                    });
}

QString mutterMainConnector(const std::vector<MutterMonitor>& monitors) {
    for (const auto& monitor : monitors)
        if (monitor.primary) return monitor.connector;
    for (const auto& monitor : monitors)
        if (monitor.logicalIndex >= 0) return monitor.connector;
    return monitors.empty() ? QString() : monitors.front().connector;
}

bool isScreenCastMonitor(const MutterMonitor& monitor) {
    return monitor.product == QLatin1String("Virtual remote monitor");
}

} // namespace lumivane
