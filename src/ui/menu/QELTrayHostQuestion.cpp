#include "ui/menu/QELTrayHostQuestion.h"

#include "platform/DBusAnswer.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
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
std::optional<bool> hostIn(const QDBusMessage& reply, DBusReply what) {
    if (what == DBusReply::unanswered) return std::nullopt;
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
    const auto reply = bus.call(hostQuestion(), QDBus::Block, kAnswerMilliseconds);
    if (const auto host = hostIn(reply, dbusReplyOf(reply))) return host;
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
    // Nothing waits for this one: it has as long as the bus gives any call.
    whenDBusAnswersWithin(bus, hostQuestion(), -1, this, [this](const QDBusMessage& reply, DBusReply what) {
        if (const auto host = hostIn(reply, what)) {
            Q_EMIT answered(*host);
            return;
        }
        QTimer::singleShot(kAskAgainMilliseconds, this, [this] { askWithoutWaiting(); });
    });
}

} // namespace lumivane
