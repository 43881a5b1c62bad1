#pragma once
#include <QDBusConnection>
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

// What became of a question put to another process on the bus.
enum class DBusReply {
    answered,   // a reply, or an error the peer sent: it is there and it answers
    unanswered, // the time given ran out, on our side or the bus's, with no answer
    nobodyOwns, // nobody holds the name asked (and nothing starts on demand)
};

// Every time-out counts as unanswered, whichever side's clock gave up: libdbus's own (NoReply,
// also what the bus says for a peer that left without answering), a bus's or a peer's (Timeout,
// TimedOut). None of them is an answer to the question asked.
DBusReply dbusReplyOf(const QDBusMessage& reply);

// Asks `question` on `bus` and runs `take` on `context`'s thread with the reply and what became of
// it, at the latest `milliseconds` after asking (-1: the bus's own time-out, 25 s); never once
// `context` is gone.
void whenDBusAnswersWithin(const QDBusConnection& bus, const QDBusMessage& question, int milliseconds,
                           QObject* context,
                           std::function<void(const QDBusMessage& reply, DBusReply what)> take);

} // namespace lumivane
