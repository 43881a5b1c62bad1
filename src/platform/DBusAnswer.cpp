#include "platform/DBusAnswer.h"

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

} // namespace lumivane
