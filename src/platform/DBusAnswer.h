#pragma once
#include <QDBusMessage>
#include <QDBusPendingCall>

#include <functional>

class QObject;

namespace lumivane {

// Runs `take` with the answer to `call` on `context`'s thread once the peer answers, or with the
// bus's error once it gives up on the call; never once `context` is gone. Nothing waits for it:
// the peer is another process.
void whenDBusAnswers(const QDBusPendingCall& call, QObject* context,
                     std::function<void(const QDBusMessage& reply)> take);

} // namespace lumivane
