#pragma once
#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <cstdint>
#include <string>

class QDBusMessage;
class QDBusPendingCall;
class QDBusServiceWatcher;
class QTimer;

namespace lumivane {

// How the portal shows the pointer: left out, drawn into the pictures, or sent beside them.
enum class PortalCursorMode : uint32_t { hidden = 1, embedded = 2, metadata = 4 };

// Why a portal screen cast ended without this program asking.
enum class PortalCastEnd {
    cancelled, // the person closed the desktop's sharing dialog
    refused,   // the desktop did not allow it (or nobody answered in time)
    stopped,   // the desktop stopped sharing after it began
    failed,    // no portal, or one that answered nonsense
};

// A screen cast through the desktop portal (org.freedesktop.portal.ScreenCast), for desktops whose
// compositor has no interface of its own: CreateSession, SelectSources (one monitor, the pointer as
// asked, kept until revoked with a restore token), Start (where the desktop asks the person unless
// the token restores an earlier choice), then OpenPipeWireRemote. Each request's answer comes as a
// Response signal on a Request object whose path is known before the call (handle_token), so the
// signal is subscribed to first.
//
// Main thread. Everything the portal sends is checked before use.
class PortalScreenCast : public QObject {
    Q_OBJECT
public:
    explicit PortalScreenCast(QDBusConnection bus, QObject* parent = nullptr);
    ~PortalScreenCast() override;

    // Begins the requests; the outcome comes through `ready` or `ended`. False with `error` when the
    // portal cannot be asked at all. `restoreToken` may be empty.
    bool start(PortalCursorMode cursor, const std::string& restoreToken, QString& error);
    // Closes the pending request and the session; `ended` is not emitted for it. Safe to call twice.
    void stop();
    bool running() const { return step_ != Step::idle; }
    // How long the whole exchange may take, a person's decision included.
    void setAnswerLimit(std::chrono::milliseconds limit) { answerLimit_ = limit; }

Q_SIGNALS:
    // The screen is shared: `node` is read through `remote`, a PipeWire connection of its own.
    // `restoreToken`, when not empty, brings the same choice back next time without asking.
    void ready(quint32 node, const QDBusUnixFileDescriptor& remote, const QString& restoreToken);
    // Emitted once, for every end this object did not ask for.
    void ended(lumivane::PortalCastEnd how, const QString& reason);

private Q_SLOTS:
    void onResponse(const QDBusMessage& message);
    void onSessionClosed();

private:
    enum class Step { idle, properties, createSession, selectSources, start, openRemote, sharing };

    void askProperties();
    void onProperties(const QDBusMessage& reply);
    // Calls `method` with its arguments and the options (a handle_token added), after subscribing
    // to the Response of the Request object the call will make.
    void request(Step step, const QString& method, QVariantList arguments, QVariantMap options);
    void onSessionCreated(const QVariantMap& results);
    void onStarted(const QVariantMap& results);
    void onRemote(const QDBusMessage& reply);
    void watchRequest(const QString& path);
    void unwatchRequest();
    // Runs `handle` with the reply when `call` is answered, unless this object went away or moved on.
    void whenAnswered(const QDBusPendingCall& call, std::function<void(const QDBusMessage&)> handle);
    void finish(PortalCastEnd how, const QString& reason);

    QDBusConnection bus_;
    Step step_ = Step::idle;
    uint64_t generation_ = 0; // answers to an earlier start() are dropped
    PortalCursorMode wantedCursor_ = PortalCursorMode::embedded;
    std::string restoreToken_;
    uint32_t version_ = 0, cursorModes_ = 0;
    QString requestPath_, sessionPath_;
    uint32_t node_ = 0;
    QString newToken_;
    QDBusServiceWatcher* watcher_ = nullptr;
    QTimer* limit_ = nullptr;
    std::chrono::milliseconds answerLimit_{std::chrono::minutes(5)};
};

} // namespace lumivane
