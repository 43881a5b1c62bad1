#include "platform/wayland/MutterScreenCastSession.h"

#include "platform/CaptureRefusal.h"
#include "platform/UnifiedLog.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QVariantMap>

namespace lumivane {
namespace {

constexpr char kRemoteDesktopService[] = "org.gnome.Mutter.RemoteDesktop";
constexpr char kRemoteDesktopPath[] = "/org/gnome/Mutter/RemoteDesktop";
constexpr char kRemoteDesktopSession[] = "org.gnome.Mutter.RemoteDesktop.Session";
constexpr char kScreenCastService[] = "org.gnome.Mutter.ScreenCast";
constexpr char kScreenCastPath[] = "/org/gnome/Mutter/ScreenCast";
constexpr char kScreenCastSession[] = "org.gnome.Mutter.ScreenCast.Session";
constexpr char kScreenCastStream[] = "org.gnome.Mutter.ScreenCast.Stream";

QDBusMessage call(const QDBusConnection& bus, const char* service, const QString& path, const char* interface,
                  const char* method, const QVariantList& arguments = {}) {
    auto message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return bus.call(message);
}

// The object path a call answered with, or empty with `error` set.
QString pathOf(const QDBusMessage& reply, const char* what, QString& error) {
    if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1) {
        const auto path = reply.arguments().front().value<QDBusObjectPath>().path();
        if (!path.isEmpty()) return path;
    }
    error = QStringLiteral("the compositor refused %1: %2").arg(what, reply.errorMessage());
    return {};
}

// The call went to a name that nobody on the bus owns (and nothing starts on demand).
bool nobodyOwns(const QDBusMessage& reply) {
    return reply.type() == QDBusMessage::ErrorMessage &&
           (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
            reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"));
}

bool succeeded(const QDBusMessage& reply, const char* what, QString& error) {
    if (reply.type() == QDBusMessage::ReplyMessage) return true;
    error = QStringLiteral("the compositor refused %1: %2").arg(what, reply.errorMessage());
    return false;
}

} // namespace

MutterScreenCastSession::MutterScreenCastSession(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {}

MutterScreenCastSession::~MutterScreenCastSession() {
    stop();
}

bool MutterScreenCastSession::startVirtual(MutterCursorMode cursor, QString& error) {
    return start({}, cursor, error);
}

bool MutterScreenCastSession::startMirror(const QString& connector, MutterCursorMode cursor, QString& error) {
    if (connector.isEmpty()) {
        error = QStringLiteral("no monitor to mirror");
        return false;
    }
    return start(connector, cursor, error);
}

bool MutterScreenCastSession::start(const QString& connector, MutterCursorMode cursor, QString& error) {
    if (running()) {
        error = QStringLiteral("the screen cast already runs");
        return false;
    }
    if (!bus_.isConnected()) {
        error = QStringLiteral("no session bus");
        return false;
    }
    stopping_ = false;
    node_.reset();
    const auto remote =
        call(bus_, kRemoteDesktopService, kRemoteDesktopPath, kRemoteDesktopService, "CreateSession");
    if (nobodyOwns(remote)) {
        // The picture does not need it: the screen is cast alone, and no input reaches it.
        logPlain("Lumivane: GNOME's remote desktop (org.gnome.Mutter.RemoteDesktop) is not on the session "
                 "bus: the screen is cast without it, and the receiver's keyboard and mouse are off");
    } else {
        remoteDesktopPath_ = pathOf(remote, "a remote desktop session", error);
        if (remoteDesktopPath_.isEmpty()) return false;
    }
    // From here on, a failure closes what was made.
    const auto fail = [this] {
        stopping_ = true;
        stop();
        return false;
    };
    QVariantMap castOptions;
    if (takesInput()) {
        bus_.connect(kRemoteDesktopService, remoteDesktopPath_, kRemoteDesktopSession, "Closed", this,
                     SLOT(onClosed()));
        auto idReply =
            call(bus_, kRemoteDesktopService, remoteDesktopPath_, "org.freedesktop.DBus.Properties", "Get",
                 {QString(kRemoteDesktopSession), QStringLiteral("SessionId")});
        if (idReply.type() != QDBusMessage::ReplyMessage || idReply.arguments().isEmpty()) {
            error = QStringLiteral("the remote desktop session has no id: %1").arg(idReply.errorMessage());
            return fail();
        }
        castOptions.insert(QStringLiteral("remote-desktop-session-id"),
                           idReply.arguments().front().value<QDBusVariant>().variant().toString());
    }
    screenCastPath_ = pathOf(
        call(bus_, kScreenCastService, kScreenCastPath, kScreenCastService, "CreateSession", {castOptions}),
        "a screen cast session", error);
    if (screenCastPath_.isEmpty()) return fail();
    bus_.connect(kScreenCastService, screenCastPath_, kScreenCastSession, "Closed", this, SLOT(onClosed()));
    watcher_ =
        new QDBusServiceWatcher(kScreenCastService, bus_, QDBusServiceWatcher::WatchForUnregistration, this);
    connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this,
            [this] { finish(QStringLiteral("the compositor left the session bus")); });

    const QVariantMap properties{
        {QStringLiteral("cursor-mode"), QVariant::fromValue(static_cast<uint32_t>(cursor))}};
    const auto record = connector.isEmpty()
                            ? call(bus_, kScreenCastService, screenCastPath_, kScreenCastSession,
                                   "RecordVirtual", {properties})
                            : call(bus_, kScreenCastService, screenCastPath_, kScreenCastSession,
                                   "RecordMonitor", {connector, properties});
    streamPath_ =
        pathOf(record, connector.isEmpty() ? "a virtual monitor" : "the monitor's recording", error);
    if (streamPath_.isEmpty()) return fail();
    bus_.connect(kScreenCastService, streamPath_, kScreenCastStream, "PipeWireStreamAdded", this,
                 SLOT(onStreamAdded(quint32)));
    // A linked screen cast starts with its remote desktop session, a lone one by itself.
    const auto started =
        takesInput() ? call(bus_, kRemoteDesktopService, remoteDesktopPath_, kRemoteDesktopSession, "Start")
                     : call(bus_, kScreenCastService, screenCastPath_, kScreenCastSession, "Start");
    if (!succeeded(started, "to start the screen cast", error)) return fail();
    return true;
}

void MutterScreenCastSession::onStreamAdded(quint32 node) {
    node_ = node;
    Q_EMIT streamReady(node);
}

void MutterScreenCastSession::onClosed() {
    finish(QString::fromUtf8(kCaptureCastClosed.data(), qsizetype(kCaptureCastClosed.size())));
}

void MutterScreenCastSession::finish(const QString& reason) {
    if (stopping_ || !running()) return;
    stopping_ = true;
    stop();
    Q_EMIT ended(reason);
}

void MutterScreenCastSession::stop() {
    if (!running()) return;
    stopping_ = true;
    if (takesInput())
        bus_.disconnect(kRemoteDesktopService, remoteDesktopPath_, kRemoteDesktopSession, "Closed", this,
                        SLOT(onClosed()));
    if (!screenCastPath_.isEmpty())
        bus_.disconnect(kScreenCastService, screenCastPath_, kScreenCastSession, "Closed", this,
                        SLOT(onClosed()));
    if (!streamPath_.isEmpty())
        bus_.disconnect(kScreenCastService, streamPath_, kScreenCastStream, "PipeWireStreamAdded", this,
                        SLOT(onStreamAdded(quint32)));
    // Stopping the remote desktop session closes the linked screen cast too; a lone screen cast is
    // stopped itself. A session the compositor already closed answers with an error, which changes
    // nothing.
    if (takesInput())
        call(bus_, kRemoteDesktopService, remoteDesktopPath_, kRemoteDesktopSession, "Stop");
    else
        call(bus_, kScreenCastService, screenCastPath_, kScreenCastSession, "Stop");
    delete watcher_;
    watcher_ = nullptr;
    remoteDesktopPath_.clear();
    screenCastPath_.clear();
    streamPath_.clear();
    node_.reset();
}

} // namespace lumivane
