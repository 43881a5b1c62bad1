#include "platform/wayland/MutterMonitorPlacement.h"

#include "platform/DBusAnswer.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QVariantMap>

#include <algorithm>
#include <climits>

namespace lumivane {
namespace {

// ApplyMonitorsConfig's pieces: (connector, mode id, properties) and
// (x, y, scale, transform, primary, monitors).
struct ApplyMonitor {
    QString connector, modeID;
    QVariantMap properties;
};

struct ApplyLogical {
    int x = 0, y = 0;
    double scale = 1;
    uint transform = 0;
    bool primary = false;
    QList<ApplyMonitor> monitors;
};

constexpr uint kTemporaryMethod = 1;

} // namespace
} // namespace lumivane

Q_DECLARE_METATYPE(lumivane::ApplyMonitor)
Q_DECLARE_METATYPE(lumivane::ApplyLogical)

namespace lumivane {
namespace {

QDBusArgument& operator<<(QDBusArgument& out, const ApplyMonitor& monitor) {
    out.beginStructure();
    out << monitor.connector << monitor.modeID << monitor.properties;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, ApplyMonitor& monitor) {
    in.beginStructure();
    in >> monitor.connector >> monitor.modeID >> monitor.properties;
    in.endStructure();
    return in;
}

QDBusArgument& operator<<(QDBusArgument& out, const ApplyLogical& logical) {
    out.beginStructure();
    out << logical.x << logical.y << logical.scale << logical.transform << logical.primary
        << logical.monitors;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, ApplyLogical& logical) {
    in.beginStructure();
    in >> logical.x >> logical.y >> logical.scale >> logical.transform >> logical.primary >> logical.monitors;
    in.endStructure();
    return in;
}

void registerTypes() {
    static const bool registered = [] {
        qDBusRegisterMetaType<ApplyMonitor>();
        qDBusRegisterMetaType<QList<ApplyMonitor>>();
        qDBusRegisterMetaType<ApplyLogical>();
        qDBusRegisterMetaType<QList<ApplyLogical>>();
        return true;
    }();
    (void)registered;
}

} // namespace

std::optional<std::vector<MutterLogicalMonitor>>
mutterLayoutWithMove(const MutterLayout& layout, const QString& connector, int x, int y, QString& error) {
    auto logical = layout.logical;
    auto moved = std::find_if(logical.begin(), logical.end(), [&](const MutterLogicalMonitor& l) {
        return std::find(l.connectors.begin(), l.connectors.end(), connector) != l.connectors.end();
    });
    if (moved == logical.end()) {
        error = QStringLiteral("the compositor shows no monitor %1").arg(connector);
        return std::nullopt;
    }
    moved->x = x;
    moved->y = y;
    int left = INT_MAX, top = INT_MAX;
    for (const auto& l : logical) {
        left = std::min(left, l.x);
        top = std::min(top, l.y);
    }
    for (auto& l : logical) {
        l.x -= left;
        l.y -= top;
    }
    return logical;
}

std::optional<QDBusMessage> mutterApplyQuestion(const MutterLayout& layout,
                                                const std::vector<MutterLogicalMonitor>& logical,
                                                QString& error) {
    registerTypes();
    QList<ApplyLogical> config;
    for (const auto& l : logical) {
        ApplyLogical entry{l.x, l.y, l.scale, l.transform, l.primary, {}};
        for (const auto& connector : l.connectors) {
            const auto* monitor = layout.monitor(connector);
            if (!monitor || monitor->modeID.isEmpty()) {
                error = QStringLiteral("monitor %1 has no current mode to keep").arg(connector);
                return std::nullopt;
            }
            entry.monitors.push_back({connector, monitor->modeID, {}});
        }
        config.push_back(std::move(entry));
    }
    auto message =
        QDBusMessage::createMethodCall("org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
                                       "org.gnome.Mutter.DisplayConfig", "ApplyMonitorsConfig");
    message.setArguments({QVariant::fromValue(layout.serial), QVariant::fromValue(kTemporaryMethod),
                          QVariant::fromValue(config), QVariant::fromValue(QVariantMap())});
    return message;
}

bool mutterAppliedBy(const QDBusMessage& reply, QString& error) {
    if (reply.type() == QDBusMessage::ReplyMessage) return true;
    error = reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
    return false;
}

bool askApplyMutterLayout(const QDBusConnection& bus, const MutterLayout& layout,
                          const std::vector<MutterLogicalMonitor>& logical, QObject* context,
                          MutterApplyAnswer done, QString& error) {
    const auto question = mutterApplyQuestion(layout, logical, error);
    if (!question) return false;
    whenDBusAnswers(bus.asyncCall(*question), context, [done = std::move(done)](const QDBusMessage& reply) {
        QString refusal;
        const bool applied = mutterAppliedBy(reply, refusal);
        done(applied, refusal);
    });
    return true;
}

} // namespace lumivane
