#pragma once
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <optional>

class QDBusMessage;

namespace lumivane {

// How the compositor shows the pointer in the stream: drawn into the pictures, or left out and
// sent beside them as cursor metadata (when the receiver draws the pointer itself).
enum class MutterCursorMode : uint32_t { hidden = 0, embedded = 1, metadata = 2 };

// One screen cast of GNOME's compositor: a RemoteDesktop session (through which input is injected)
// and a ScreenCast session linked to it, recording either a new virtual monitor or an existing
// monitor (mirroring). Where the compositor offers no remote desktop, the ScreenCast session runs
// alone and takes no input. The sessions belong to the bus connection, so the compositor ends
// them, and removes the virtual monitor, when this process goes away however it ends.
//
// Lives on a thread with an event loop (the main thread) and never waits for the compositor: a
// start sends its first request and returns; each answer sends the next (CreateSession, the remote
// desktop's SessionId, CreateSession, RecordVirtual or RecordMonitor, Start), and the last one
// says `started`. A refusal, an error or no answer on the way (each question is given a few
// seconds), and every later end that this object did not ask for, is reported through `ended` with
// its reason.
class MutterScreenCastSession : public QObject {
    Q_OBJECT
public:
    explicit MutterScreenCastSession(QDBusConnection bus, QObject* parent = nullptr);
    ~MutterScreenCastSession() override;

    // A new monitor whose size and rate follow the format the PipeWire consumer offers. False with
    // `error` only when nothing can be asked (no bus, a start already made).
    bool startVirtual(MutterCursorMode cursor, QString& error);
    // The monitor on `connector` (see MutterDisplayConfig), for mirroring.
    bool startMirror(const QString& connector, MutterCursorMode cursor, QString& error);
    // Closes both sessions without waiting for the compositor, or drops a start still on its way;
    // `ended` is not emitted for it. Safe to call twice.
    void stop();

    // Started, or on its way.
    bool running() const { return step_ != Step::idle; }
    // The compositor started the cast: the paths below are all known.
    bool started() const { return step_ == Step::started; }
    // Whether input reaches the compositor through it: a remote desktop session runs beside the cast.
    bool takesInput() const { return !remoteDesktopPath_.isEmpty(); }
    // The PipeWire node of the stream, once the compositor announced it.
    std::optional<uint32_t> node() const { return node_; }
    // Empty where the cast runs alone.
    const QString& remoteDesktopPath() const { return remoteDesktopPath_; }
    const QString& streamPath() const { return streamPath_; }
    QDBusConnection bus() const { return bus_; }

Q_SIGNALS:
    // The compositor started the cast. Comes before the first streamReady.
    void castStarted();
    // The stream's PipeWire node is ready to be read.
    void streamReady(quint32 node);
    // The compositor refused, closed or never answered the sessions, or left the bus. Emitted once.
    void ended(const QString& reason);

private Q_SLOTS:
    void onStreamAdded(quint32 node);
    void onClosed();

private:
    enum class Step { idle, starting, started };

    bool start(const QString& connector, MutterCursorMode cursor, QString& error);
    void onRemoteDesktop(const QDBusMessage& reply);
    void onSessionId(const QDBusMessage& reply);
    void createScreenCast(const QVariantMap& options);
    void onScreenCast(const QDBusMessage& reply);
    void onRecording(const QDBusMessage& reply);
    void onStarted(const QDBusMessage& reply);
    // Asks `question` and runs `handle` with its answer, or as unanswered once the bound every
    // question of a start has runs out, unless this start was stopped meanwhile or this object is
    // gone. A session the compositor made for a start that is gone or no longer waited for it
    // (`madeSession`, the session's interface on `service`) is closed when its answer comes,
    // however late.
    void whenAnswered(const QDBusMessage& question, const char* service, const char* madeSession,
                      std::function<void(const QDBusMessage&)> handle);
    void finish(const QString& reason);

    QDBusConnection bus_;
    Step step_ = Step::idle;
    uint64_t generation_ = 0; // answers to a start that was stopped are dropped
    QString connector_;       // empty: a virtual monitor
    MutterCursorMode cursor_ = MutterCursorMode::embedded;
    QString remoteDesktopPath_, screenCastPath_, streamPath_;
    bool remoteDesktopStartAsked_ = false; // the compositor stops only a started one
    std::optional<uint32_t> node_;
};

} // namespace lumivane
