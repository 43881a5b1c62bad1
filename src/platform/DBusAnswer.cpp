#include "platform/DBusAnswer.h"

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>

namespace lumivane {

void whenDBusAnswers(const QDBusPendingCall& call, QObject* context,
                     std::function<void(const QDBusMessage& reply)> take) {
    auto* watcher = new QDBusPendingCallWatcher(call, context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [take = std::move(take)](QDBusPendingCallWatcher* answered) {
                         answered->deleteLater();
                         take(answered->reply());
                     });
}

DBusReply dbusReplyOf(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ErrorMessage) return DBusReply::answered;
    const QString error = reply.errorName();
    if (error == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
        error == QLatin1String("org.freedesktop.DBus.Error.Timeout") ||
        error == QLatin1String("org.freedesktop.DBus.Error.TimedOut"))
        return DBusReply::unanswered;
    if (error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return DBusReply::nobodyOwns;
    return DBusReply::answered;
}

void whenDBusAnswersWithin(const QDBusConnection& bus, const QDBusMessage& question, int milliseconds,
                           QObject* context,
                           std::function<void(const QDBusMessage& reply, DBusReply what)> take) {
    whenDBusAnswers(bus.asyncCall(question, milliseconds), context,
                    [take = std::move(take)](const QDBusMessage& reply) { take(reply, dbusReplyOf(reply)); });
}

} // namespace lumivane
