#include "platform/wayland/MutterScreenCastSession.h"

#include "platform/CaptureRefusal.h"
#include "platform/DBusAnswer.h"
#include "platform/UnifiedLog.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QPointer>
#include <QTimer>

#include <limits>
#include <memory>
#include <utility>

namespace lumivane {
namespace {

constexpr char kRemoteDesktopService[] = "org.gnome.Mutter.RemoteDesktop";
constexpr char kRemoteDesktopPath[] = "/org/gnome/Mutter/RemoteDesktop";
constexpr char kRemoteDesktopSession[] = "org.gnome.Mutter.RemoteDesktop.Session";
constexpr char kScreenCastService[] = "org.gnome.Mutter.ScreenCast";
constexpr char kScreenCastPath[] = "/org/gnome/Mutter/ScreenCast";
constexpr char kScreenCastSession[] = "org.gnome.Mutter.ScreenCast.Session";
constexpr char kScreenCastStream[] = "org.gnome.Mutter.ScreenCast.Stream";

QDBusMessage methodCall(const char* service, const QString& path, const char* interface, const char* method,
                        const QVariantList& arguments = {}) {
    auto message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return message;
}

bool unanswered(const QDBusMessage& reply) {
    return dbusReplyOf(reply) == DBusReply::unanswered;
}

// Each question of a start gets this long: a compositor that runs answers at once, and one that
// holds its names but hangs is then named as such, well before a first picture is given up on.
constexpr int kAnswerMilliseconds = 3000;
// The call itself has no bound (libdbus's DBUS_TIMEOUT_INFINITE): an answer that comes after the
// judgement may have made a session, which only its answer names, and which must then be closed.
// A compositor that leaves the bus ends the call with the bus's error.
constexpr int kCallWaitsForItsAnswer = std::numeric_limits<int>::max();

// What a question that the judgement found unanswered is taken as.
QDBusMessage judgedUnanswered() {
    return QDBusMessage::createError(QStringLiteral("org.freedesktop.DBus.Error.NoReply"),
                                     QStringLiteral("no answer within %1 s").arg(kAnswerMilliseconds / 1000));
}

QString noAnswer(const QDBusMessage& reply, const char* method) {
    return QStringLiteral("%1 %2: %3")
        .arg(QString::fromUtf8(kCaptureCompositorSilent.data(), qsizetype(kCaptureCompositorSilent.size())),
             method, reply.errorMessage());
}

// Why `method`, asked for `what`, brought nothing: refused, or never answered.
QString refusal(const QDBusMessage& reply, const char* method, const char* what) {
    if (unanswered(reply)) return noAnswer(reply, method);
    return QStringLiteral("the compositor refused %1: %2").arg(what, reply.errorMessage());
}

// The object path a call answered with; empty when it brought none.
QString pathOf(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) return {};
    return reply.arguments().front().value<QDBusObjectPath>().path();
}

// Closes a remote desktop session and the screen cast tied to it, which GNOME's compositor stops
// only through it ("Must be stopped from remote desktop session"). It stops only a started one
// ("Session not started"), so one whose start was never asked is started first: the compositor
// takes the two in order, and the session would otherwise stay until this program leaves the bus.
void closeRemoteDesktop(const QDBusConnection& bus, const QString& path, bool startAsked) {
    if (!startAsked) bus.send(methodCall(kRemoteDesktopService, path, kRemoteDesktopSession, "Start"));
    bus.send(methodCall(kRemoteDesktopService, path, kRemoteDesktopSession, "Stop"));
}

} // namespace

MutterScreenCastSession::MutterScreenCastSession(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
    // A compositor that goes away answers nothing more: the cast, or its start, ends with it.
    auto* watcher = new QDBusServiceWatcher(this);
    watcher->setConnection(bus_);
    watcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    watcher->setWatchedServices({kScreenCastService, kRemoteDesktopService});
    connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this](const QString& service) {
        // A lone cast does without the remote desktop.
        if (service == QLatin1String(kRemoteDesktopService) && !takesInput()) return;
        finish(QStringLiteral("the compositor left the session bus"));
    });
}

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
    step_ = Step::starting;
    ++generation_;
    connector_ = connector;
    cursor_ = cursor;
    node_.reset();
    whenAnswered(
        methodCall(kRemoteDesktopService, kRemoteDesktopPath, kRemoteDesktopService, "CreateSession"),
        kRemoteDesktopService, kRemoteDesktopSession,
        [this](const QDBusMessage& reply) { onRemoteDesktop(reply); });
    return true;
}

void MutterScreenCastSession::whenAnswered(const QDBusMessage& question, const char* service,
                                           const char* madeSession,
                                           std::function<void(const QDBusMessage&)> handle) {
    // The start takes the answer or the judgement, whichever comes first, once.
    struct Waiting {
        bool settled = false;
        std::function<void(const QDBusMessage&)> handle;
    };
    auto waiting = std::make_shared<Waiting>(Waiting{false, std::move(handle)});
    // False when the start no longer waits for it: settled already, stopped, or gone.
    auto settle = [self = QPointer(this), generation = generation_, waiting](const QDBusMessage& reply) {
        if (std::exchange(waiting->settled, true)) return false;
        if (!self || self->generation_ != generation || !self->running()) return false;
        waiting->handle(reply);
        return true;
    };
    // The application's rather than this object's: the answer to a start whose object went away
    // still closes what it made.
    QObject* keeper = QCoreApplication::instance();
    whenDBusAnswersWithin(bus_, question, kCallWaitsForItsAnswer, keeper ? keeper : this,
                          [settle, bus = bus_, service, madeSession](const QDBusMessage& reply, DBusReply) {
                              if (settle(reply) || !madeSession) return;
                              const auto path = pathOf(reply);
                              if (path.isEmpty()) return;
                              // No screen cast is tied to this one yet, so its start shows nothing.
                              if (qstrcmp(madeSession, kRemoteDesktopSession) == 0)
                                  closeRemoteDesktop(bus, path, false);
                              else
                                  bus.send(methodCall(service, path, madeSession, "Stop"));
                          });
    QTimer::singleShot(kAnswerMilliseconds, this, [settle] { settle(judgedUnanswered()); });
}

void MutterScreenCastSession::onRemoteDesktop(const QDBusMessage& reply) {
    if (dbusReplyOf(reply) == DBusReply::nobodyOwns) {
        // The picture does not need it: the screen is cast alone, and no input reaches it.
        logPlain("Lumivane: GNOME's remote desktop (org.gnome.Mutter.RemoteDesktop) is not on the session "
                 "bus: the screen is cast without it, and the receiver's keyboard and mouse are off");
        createScreenCast({});
        return;
    }
    remoteDesktopPath_ = pathOf(reply);
    if (remoteDesktopPath_.isEmpty()) {
        finish(refusal(reply, "CreateSession", "a remote desktop session"));
        return;
    }
    bus_.connect(kRemoteDesktopService, remoteDesktopPath_, kRemoteDesktopSession, "Closed", this,
                 SLOT(onClosed()));
    whenAnswered(methodCall(kRemoteDesktopService, remoteDesktopPath_, "org.freedesktop.DBus.Properties",
                            "Get", {QString(kRemoteDesktopSession), QStringLiteral("SessionId")}),
                 nullptr, nullptr, [this](const QDBusMessage& answer) { onSessionId(answer); });
}

void MutterScreenCastSession::onSessionId(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        finish(unanswered(reply)
                   ? noAnswer(reply, "the remote desktop session's SessionId")
                   : QStringLiteral("the remote desktop session has no id: %1").arg(reply.errorMessage()));
        return;
    }
    createScreenCast({{QStringLiteral("remote-desktop-session-id"),
                       reply.arguments().front().value<QDBusVariant>().variant().toString()}});
}

void MutterScreenCastSession::createScreenCast(const QVariantMap& options) {
    // One tied to the remote desktop session closes with it: a start that no longer waits for this
    // answer has stopped that session, which the compositor takes after this question.
    whenAnswered(
        methodCall(kScreenCastService, kScreenCastPath, kScreenCastService, "CreateSession", {options}),
        kScreenCastService, takesInput() ? nullptr : kScreenCastSession,
        [this](const QDBusMessage& reply) { onScreenCast(reply); });
}

void MutterScreenCastSession::onScreenCast(const QDBusMessage& reply) {
    screenCastPath_ = pathOf(reply);
    if (screenCastPath_.isEmpty()) {
        finish(refusal(reply, "CreateSession", "a screen cast session"));
        return;
    }
    bus_.connect(kScreenCastService, screenCastPath_, kScreenCastSession, "Closed", this, SLOT(onClosed()));
    const QVariantMap properties{
        {QStringLiteral("cursor-mode"), QVariant::fromValue(static_cast<uint32_t>(cursor_))}};
    const auto record = connector_.isEmpty()
                            ? methodCall(kScreenCastService, screenCastPath_, kScreenCastSession,
                                         "RecordVirtual", {properties})
                            : methodCall(kScreenCastService, screenCastPath_, kScreenCastSession,
                                         "RecordMonitor", {connector_, properties});
    whenAnswered(record, nullptr, nullptr, [this](const QDBusMessage& answer) { onRecording(answer); });
}

void MutterScreenCastSession::onRecording(const QDBusMessage& reply) {
    streamPath_ = pathOf(reply);
    if (streamPath_.isEmpty()) {
        finish(connector_.isEmpty() ? refusal(reply, "RecordVirtual", "a virtual monitor")
                                    : refusal(reply, "RecordMonitor", "the monitor's recording"));
        return;
    }
    bus_.connect(kScreenCastService, streamPath_, kScreenCastStream, "PipeWireStreamAdded", this,
                 SLOT(onStreamAdded(quint32)));
    // A linked screen cast starts with its remote desktop session, a lone one by itself.
    remoteDesktopStartAsked_ = takesInput();
    const auto started =
        takesInput() ? methodCall(kRemoteDesktopService, remoteDesktopPath_, kRemoteDesktopSession, "Start")
                     : methodCall(kScreenCastService, screenCastPath_, kScreenCastSession, "Start");
    whenAnswered(started, nullptr, nullptr, [this](const QDBusMessage& answer) { onStarted(answer); });
}

void MutterScreenCastSession::onStarted(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage) {
        finish(refusal(reply, "Start", "to start the screen cast"));
        return;
    }
    step_ = Step::started;
    QPointer self(this);
    Q_EMIT castStarted();
    // The stream may have come before the answer.
    if (self && started() && node_) Q_EMIT streamReady(*node_);
}

void MutterScreenCastSession::onStreamAdded(quint32 node) {
    node_ = node;
    if (started()) Q_EMIT streamReady(node);
}

void MutterScreenCastSession::onClosed() {
    finish(QString::fromUtf8(kCaptureCastClosed.data(), qsizetype(kCaptureCastClosed.size())));
}

void MutterScreenCastSession::finish(const QString& reason) {
    if (!running()) return;
    stop();
    Q_EMIT ended(reason);
}

void MutterScreenCastSession::stop() {
    if (!running()) return;
    step_ = Step::idle;
    ++generation_;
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
    // stopped itself. No answer is waited for: a session the compositor already closed answers
    // with an error, which changes nothing. A session still being made is closed when its answer
    // comes, or with the remote desktop session it is tied to.
    if (takesInput())
        closeRemoteDesktop(bus_, remoteDesktopPath_, std::exchange(remoteDesktopStartAsked_, false));
    else if (!screenCastPath_.isEmpty())
        bus_.send(methodCall(kScreenCastService, screenCastPath_, kScreenCastSession, "Stop"));
    connector_.clear();
    remoteDesktopPath_.clear();
    screenCastPath_.clear();
    streamPath_.clear();
    node_.reset();
}

} // namespace lumivane
