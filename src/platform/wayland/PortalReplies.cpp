#include "platform/wayland/PortalReplies.h"

#include <QDBusArgument>
#include <QDBusObjectPath>

#include <algorithm>

namespace lumivane {
namespace {

constexpr char kSessionPrefix[] = "/org/freedesktop/portal/desktop/session/";
constexpr qsizetype kMaxTokenLength = 512;

} // namespace

std::optional<QVariantMap> readVariantMap(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<QVariantMap>()) return value.toMap();
    if (value.metaType() != QMetaType::fromType<QDBusArgument>()) return std::nullopt;
    const auto argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1String("a{sv}")) return std::nullopt;
    QVariantMap map;
    argument >> map;
    return map;
}

namespace {

// An object path's syntax, checked here: Qt's own check logs the text it refuses.
bool validObjectPath(const QString& path) {
    if (!path.startsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('/')) ||
        path.contains(QLatin1String("//")))
        return false;
    return std::all_of(path.begin(), path.end(), [](QChar c) {
        const auto u = c.unicode();
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
               u == '/';
    });
}

} // namespace

std::optional<PortalResponse> readPortalResponse(const QDBusMessage& signal, QString& error) {
    const auto arguments = signal.arguments();
    if (signal.signature() != QLatin1String("ua{sv}") || arguments.size() != 2) {
        error = QStringLiteral("the desktop portal answered in an unknown form (%1)").arg(signal.signature());
        return std::nullopt;
    }
    auto results = readVariantMap(arguments.at(1));
    if (!results) {
        error = QStringLiteral("the desktop portal's answer holds no results");
        return std::nullopt;
    }
    PortalResponse response;
    switch (arguments.at(0).toUInt()) {
    case 0:
        response.answer = PortalAnswer::granted;
        break;
    case 1:
        response.answer = PortalAnswer::cancelled;
        break;
    default:
        response.answer = PortalAnswer::refused;
        break;
    }
    response.results = std::move(*results);
    return response;
}

std::optional<QString> readSessionHandle(const QVariantMap& results) {
    const auto value = results.value(QStringLiteral("session_handle"));
    QString path;
    // The portal sends a string; an object path is taken too.
    if (value.metaType() == QMetaType::fromType<QString>())
        path = value.toString();
    else if (value.metaType() == QMetaType::fromType<QDBusObjectPath>())
        path = value.value<QDBusObjectPath>().path();
    else
        return std::nullopt;
    if (!path.startsWith(QLatin1String(kSessionPrefix)) || !validObjectPath(path)) return std::nullopt;
    return path;
}

std::optional<uint32_t> readFirstStreamNode(const QVariantMap& results, QString& error) {
    const auto value = results.value(QStringLiteral("streams"));
    if (value.metaType() != QMetaType::fromType<QDBusArgument>() ||
        value.value<QDBusArgument>().currentSignature() != QLatin1String("a(ua{sv})")) {
        error = QStringLiteral("the desktop portal named no stream of the screen");
        return std::nullopt;
    }
    const auto streams = value.value<QDBusArgument>();
    std::optional<uint32_t> first;
    streams.beginArray();
    while (!streams.atEnd()) {
        uint node = 0;
        QVariantMap properties;
        streams.beginStructure();
        streams >> node >> properties;
        streams.endStructure();
        if (!first && node != 0) first = node;
    }
    streams.endArray();
    if (!first) error = QStringLiteral("the desktop portal named no stream of the screen");
    return first;
}

std::optional<std::string> readRestoreToken(const QVariantMap& results) {
    const auto value = results.value(QStringLiteral("restore_token"));
    if (value.metaType() != QMetaType::fromType<QString>()) return std::nullopt;
    const auto token = value.toString();
    if (token.isEmpty() || token.size() > kMaxTokenLength) return std::nullopt;
    const bool printable = std::all_of(token.begin(), token.end(),
                                       [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7f; });
    if (!printable) return std::nullopt;
    return token.toStdString();
}

QString portalRequestPath(const QString& uniqueName, const QString& token) {
    QString sender = uniqueName;
    if (sender.startsWith(QLatin1Char(':'))) sender.remove(0, 1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

} // namespace lumivane
