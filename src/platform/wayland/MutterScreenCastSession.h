#pragma once
#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

class QDBusServiceWatcher;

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
// Lives on a thread with an event loop (the main thread); the calls block for the compositor's
// answers. Every end that this object did not ask for is reported through `ended` with its reason.
class MutterScreenCastSession : public QObject {
    Q_OBJECT
public:
    explicit MutterScreenCastSession(QDBusConnection bus, QObject* parent = nullptr);
    ~MutterScreenCastSession() override;

    // A new monitor whose size and rate follow the format the PipeWire consumer offers.
    bool startVirtual(MutterCursorMode cursor, QString& error);
    // The monitor on `connector` (see MutterDisplayConfig), for mirroring.
    bool startMirror(const QString& connector, MutterCursorMode cursor, QString& error);
    // Closes both sessions; `ended` is not emitted for it. Safe to call twice.
    void stop();

    bool running() const { return !remoteDesktopPath_.isEmpty() || !screenCastPath_.isEmpty(); }
    // Whether input reaches the compositor through it: a remote desktop session runs beside the cast.
    bool takesInput() const { return !remoteDesktopPath_.isEmpty(); }
    // The PipeWire node of the stream, once the compositor announced it.
    std::optional<uint32_t> node() const { return node_; }
    // Empty where the cast runs alone.
    const QString& remoteDesktopPath() const { return remoteDesktopPath_; }
    const QString& streamPath() const { return streamPath_; }
    QDBusConnection bus() const { return bus_; }

Q_SIGNALS:
    // The stream's PipeWire node is ready to be read.
    void streamReady(quint32 node);
    // The compositor closed or refused the sessions, or left the bus. Emitted once.
    void ended(const QString& reason);

private Q_SLOTS:
    void onStreamAdded(quint32 node);
    void onClosed();

private:
    bool start(const QString& connector, MutterCursorMode cursor, QString& error);
    void finish(const QString& reason);

    QDBusConnection bus_;
    QString remoteDesktopPath_, screenCastPath_, streamPath_;
    std::optional<uint32_t> node_;
    QDBusServiceWatcher* watcher_ = nullptr;
    bool stopping_ = false;
};

} // namespace lumivane
