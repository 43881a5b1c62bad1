#pragma once
#include <QDBusMessage>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <optional>
#include <string>

namespace lumivane {

// How the desktop portal answered a request: the person allowed it, cancelled it (closed the
// dialog), or the desktop refused it some other way.
enum class PortalAnswer { granted, cancelled, refused };

struct PortalResponse {
    PortalAnswer answer = PortalAnswer::refused;
    QVariantMap results;
};

// The portal's replies are outside input: each reader checks the types and values it takes.

// An a{sv} value as Qt hands it over (still marshalled when nested).
std::optional<QVariantMap> readVariantMap(const QVariant& value);
// A Request's Response signal (u response, a{sv} results); absent with `error` for any other shape.
std::optional<PortalResponse> readPortalResponse(const QDBusMessage& signal, QString& error);
// The session a CreateSession answered with: a valid object path under the portal's sessions.
std::optional<QString> readSessionHandle(const QVariantMap& results);
// The PipeWire node of the first stream Start answered with (a(ua{sv}) "streams").
std::optional<uint32_t> readFirstStreamNode(const QVariantMap& results, QString& error);
// A restore token worth keeping: printable ASCII of a sane length.
std::optional<std::string> readRestoreToken(const QVariantMap& results);
// Where the portal puts the Request object of a call made with `token` from `uniqueName`.
QString portalRequestPath(const QString& uniqueName, const QString& token);

} // namespace lumivane
