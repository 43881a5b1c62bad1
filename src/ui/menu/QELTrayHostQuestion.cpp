#include "ui/menu/QELTrayHostQuestion.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QTimer>

namespace lumivane {

namespace {

QDBusMessage hostQuestion() {
    auto get = QDBusMessage::createMethodCall(QELTrayHostQuestion::kWatcherService, "/StatusNotifierWatcher",
                                              "org.freedesktop.DBus.Properties", "Get");
    get << QString(QELTrayHostQuestion::kWatcherService) << QStringLiteral("IsStatusNotifierHostRegistered");
    return get;
}

// None when the watcher did not answer in time; an error it sent is an answer: no host.
std::optional<bool> hostIn(const QDBusMessage& reply) {
    if (reply.type() == QDBusMessage::ErrorMessage) {
        const auto error = QDBusError(reply).type();
        if (error == QDBusError::NoReply || error == QDBusError::Timeout || error == QDBusError::TimedOut)
            return std::nullopt;
        return false;
    }
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    return reply.arguments().front().value<QDBusVariant>().variant().toBool();
}

bool watcherOnBus(const QDBusConnection& bus) {
    return bus.isConnected() && bus.interface()->isServiceRegistered(QELTrayHostQuestion::kWatcherService);
}

} // namespace

std::optional<bool> QELTrayHostQuestion::ask() {
    auto bus = QDBusConnection::sessionBus();
    if (!watcherOnBus(bus)) return false;
    // Not QDBusInterface: it would first wait for the watcher's introspection, up to 25 s.
    if (const auto host = hostIn(bus.call(hostQuestion(), QDBus::Block, kAnswerMilliseconds))) return host;
    askWithoutWaiting();
    return std::nullopt;
}

void QELTrayHostQuestion::askWithoutWaiting() {
    auto bus = QDBusConnection::sessionBus();
    // A watcher that left without answering leaves no host behind it.
    if (!watcherOnBus(bus)) {
        Q_EMIT answered(false);
        return;
    }
    auto* pending = new QDBusPendingCallWatcher(bus.asyncCall(hostQuestion()), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, pending] {
        pending->deleteLater();
        if (const auto host = hostIn(pending->reply())) {
            Q_EMIT answered(*host);
            return;
        }
        QTimer::singleShot(kAskAgainMilliseconds, this, [this] { askWithoutWaiting(); });
    });
}

} // namespace lumivane
