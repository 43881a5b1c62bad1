#include "platform/wayland/PortalScreenCast.h"

#include "platform/CaptureRefusal.h"
#include "platform/DBusAnswer.h"
#include "platform/wayland/PortalReplies.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QPointer>
#include <QTimer>

#include <atomic>

namespace lumivane {
namespace {

constexpr char kService[] = "org.freedesktop.portal.Desktop";
constexpr char kPath[] = "/org/freedesktop/portal/desktop";
constexpr char kScreenCast[] = "org.freedesktop.portal.ScreenCast";
constexpr char kRequest[] = "org.freedesktop.portal.Request";
constexpr char kSession[] = "org.freedesktop.portal.Session";
constexpr uint32_t kMonitorSource = 1;
constexpr uint32_t kPersistUntilRevoked = 2;
// How long the answer to a request still out is waited for once the portal closed its session.
constexpr int kAnswerAfterClosedMs = 1000;

// Tokens unique within this process: the portal's paths are per bus connection.
QString nextToken() {
    static std::atomic<uint32_t> counter{0};
    return QStringLiteral("lumivane%1").arg(++counter);
}

QString text(std::string_view sentence) {
    return QString::fromUtf8(sentence.data(), static_cast<qsizetype>(sentence.size()));
}

// An unsigned property of the GetAll answer; 0 when absent or of another type.
uint32_t unsignedProperty(const QVariantMap& properties, const char* name) {
    const auto value = properties.value(QLatin1String(name));
    return value.metaType() == QMetaType::fromType<uint>() ? value.toUInt() : 0;
}

// The mode asked for when the portal offers it, else the pointer drawn in, else what there is.
std::optional<uint32_t> cursorModeFor(PortalCursorMode wanted, uint32_t offered) {
    for (auto mode : {static_cast<uint32_t>(wanted), static_cast<uint32_t>(PortalCursorMode::embedded),
                      static_cast<uint32_t>(PortalCursorMode::hidden)})
        if (offered & mode) return mode;
    return std::nullopt;
}

} // namespace

PortalScreenCast::PortalScreenCast(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
    watcher_ = new QDBusServiceWatcher(kService, bus_, QDBusServiceWatcher::WatchForUnregistration, this);
    connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
        finish(step_ == Step::sharing ? PortalCastEnd::stopped : PortalCastEnd::failed,
               QStringLiteral("the desktop portal left the session bus"));
    });
    limit_ = new QTimer(this);
    limit_->setSingleShot(true);
    connect(limit_, &QTimer::timeout, this, [this] {
        finish(PortalCastEnd::refused,
               text(kCaptureNotAllowed) + QStringLiteral(": its request got no answer"));
    });
}

PortalScreenCast::~PortalScreenCast() {
    stop();
}

bool PortalScreenCast::start(PortalCursorMode cursor, const std::string& restoreToken, QString& error) {
    if (running()) {
        error = QStringLiteral("the screen cast already runs");
        return false;
    }
    if (!bus_.isConnected()) {
        error = QStringLiteral("no session bus");
        return false;
    }
    ++generation_;
    wantedCursor_ = cursor;
    restoreToken_ = restoreToken;
    node_ = 0;
    newToken_.clear();
    limit_->start(answerLimit_);
    askProperties();
    return true;
}

void PortalScreenCast::whenAnswered(const QDBusPendingCall& call,
                                    std::function<void(const QDBusMessage&)> handle) {
    whenDBusAnswers(call, this,
                    [this, generation = generation_, handle = std::move(handle)](const QDBusMessage& reply) {
                        if (generation != generation_ || !running()) return;
                        handle(reply);
                    });
}

void PortalScreenCast::askProperties() {
    step_ = Step::properties;
    auto message =
        QDBusMessage::createMethodCall(kService, kPath, "org.freedesktop.DBus.Properties", "GetAll");
    message.setArguments({QString(kScreenCast)});
    whenAnswered(bus_.asyncCall(message), [this](const QDBusMessage& reply) { onProperties(reply); });
}

void PortalScreenCast::onProperties(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("a{sv}")) {
        finish(PortalCastEnd::failed,
               QStringLiteral("the desktop portal offers no screen sharing: %1").arg(reply.errorMessage()));
        return;
    }
    const auto properties = readVariantMap(reply.arguments().front()).value_or(QVariantMap{});
    version_ = unsignedProperty(properties, "version");
    cursorModes_ = unsignedProperty(properties, "AvailableCursorModes");
    if (version_ == 0 || !(unsignedProperty(properties, "AvailableSourceTypes") & kMonitorSource)) {
        finish(PortalCastEnd::failed, QStringLiteral("the desktop portal cannot share a monitor"));
        return;
    }
    request(Step::createSession, QStringLiteral("CreateSession"), {},
            {{QStringLiteral("session_handle_token"), nextToken()}});
}

void PortalScreenCast::request(Step step, const QString& method, QVariantList arguments,
                               QVariantMap options) {
    step_ = step;
    const auto token = nextToken();
    // Subscribed before the call: the answer may come before the call's reply.
    watchRequest(portalRequestPath(bus_.baseService(), token));
    options.insert(QStringLiteral("handle_token"), token);
    arguments.append(options);
    auto message = QDBusMessage::createMethodCall(kService, kPath, kScreenCast, method);
    message.setArguments(arguments);
    whenAnswered(bus_.asyncCall(message), [this, method](const QDBusMessage& reply) {
        if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("o")) {
            finish(PortalCastEnd::failed,
                   QStringLiteral("the desktop portal refused %1: %2").arg(method, reply.errorMessage()));
            return;
        }
        // An older portal picks its own path: follow it.
        const auto path = reply.arguments().front().value<QDBusObjectPath>().path();
        if (path != requestPath_ && !path.isEmpty()) watchRequest(path);
    });
}

void PortalScreenCast::watchRequest(const QString& path) {
    unwatchRequest();
    requestPath_ = path;
    bus_.connect(kService, requestPath_, kRequest, "Response", this, SLOT(onResponse(QDBusMessage)));
}

void PortalScreenCast::unwatchRequest() {
    if (requestPath_.isEmpty()) return;
    bus_.disconnect(kService, requestPath_, kRequest, "Response", this, SLOT(onResponse(QDBusMessage)));
    requestPath_.clear();
}

void PortalScreenCast::onResponse(const QDBusMessage& message) {
    if (!running() || message.path() != requestPath_) return;
    unwatchRequest();
    QString error;
    const auto response = readPortalResponse(message, error);
    if (!response) {
        finish(PortalCastEnd::failed, error);
        return;
    }
    if (response->answer == PortalAnswer::cancelled) {
        finish(PortalCastEnd::cancelled, text(kCaptureCancelled));
        return;
    }
    if (response->answer == PortalAnswer::refused) {
        finish(PortalCastEnd::refused, text(kCaptureNotAllowed));
        return;
    }
    switch (step_) {
    case Step::createSession:
        onSessionCreated(response->results);
        break;
    case Step::selectSources:
        request(Step::start, QStringLiteral("Start"),
                {QVariant::fromValue(QDBusObjectPath(sessionPath_)), QString()}, {});
        break;
    case Step::start:
        onStarted(response->results);
        break;
    default:
        break;
    }
}

void PortalScreenCast::onSessionCreated(const QVariantMap& results) {
    const auto session = readSessionHandle(results);
    if (!session) {
        finish(PortalCastEnd::failed, QStringLiteral("the desktop portal named no session"));
        return;
    }
    sessionPath_ = *session;
    bus_.connect(kService, sessionPath_, kSession, "Closed", this, SLOT(onSessionClosed()));
    QVariantMap options{{QStringLiteral("types"), QVariant::fromValue(kMonitorSource)},
                        {QStringLiteral("multiple"), false}};
    if (version_ >= 2)
        if (const auto mode = cursorModeFor(wantedCursor_, cursorModes_))
            options.insert(QStringLiteral("cursor_mode"), QVariant::fromValue(*mode));
    if (version_ >= 4) {
        options.insert(QStringLiteral("persist_mode"), QVariant::fromValue(kPersistUntilRevoked));
        if (!restoreToken_.empty())
            options.insert(QStringLiteral("restore_token"), QString::fromStdString(restoreToken_));
    }
    request(Step::selectSources, QStringLiteral("SelectSources"),
            {QVariant::fromValue(QDBusObjectPath(sessionPath_))}, options);
}

void PortalScreenCast::onStarted(const QVariantMap& results) {
    QString error;
    const auto node = readFirstStreamNode(results, error);
    if (!node) {
        finish(PortalCastEnd::failed, error);
        return;
    }
    node_ = *node;
    newToken_ = QString::fromStdString(readRestoreToken(results).value_or(std::string()));
    step_ = Step::openRemote;
    auto message = QDBusMessage::createMethodCall(kService, kPath, kScreenCast, "OpenPipeWireRemote");
    message.setArguments({QVariant::fromValue(QDBusObjectPath(sessionPath_)), QVariantMap{}});
    whenAnswered(bus_.asyncCall(message), [this](const QDBusMessage& reply) { onRemote(reply); });
}

void PortalScreenCast::onRemote(const QDBusMessage& reply) {
    const auto remote = reply.type() == QDBusMessage::ReplyMessage && reply.signature() == QLatin1String("h")
                            ? reply.arguments().front().value<QDBusUnixFileDescriptor>()
                            : QDBusUnixFileDescriptor();
    if (!remote.isValid()) {
        finish(
            PortalCastEnd::failed,
            QStringLiteral("the desktop portal gave no PipeWire connection: %1").arg(reply.errorMessage()));
        return;
    }
    step_ = Step::sharing;
    limit_->stop();
    Q_EMIT ready(node_, remote, newToken_);
}

void PortalScreenCast::onSessionClosed() {
    if (step_ == Step::sharing) {
        finish(PortalCastEnd::stopped, text(kCaptureStoppedByDesktop));
        return;
    }
    const auto closed = [this] {
        finish(PortalCastEnd::refused, text(kCaptureNotAllowed) + QStringLiteral(": it closed the session"));
    };
    if (requestPath_.isEmpty()) {
        closed();
        return;
    }
    // The portal may close the session just before it answers the request still out (a dialog the
    // person closed): that answer, which follows at once, says why.
    QTimer::singleShot(kAnswerAfterClosedMs, this, [this, closed, generation = generation_] {
        if (generation == generation_) closed();
    });
}

void PortalScreenCast::finish(PortalCastEnd how, const QString& reason) {
    if (!running()) return;
    stop();
    Q_EMIT ended(how, reason);
}

void PortalScreenCast::stop() {
    if (!running()) return;
    step_ = Step::idle;
    ++generation_;
    // A request still waiting for the person is withdrawn; the session is closed. Neither answers.
    if (!requestPath_.isEmpty())
        bus_.asyncCall(QDBusMessage::createMethodCall(kService, requestPath_, kRequest, "Close"));
    unwatchRequest();
    if (!sessionPath_.isEmpty()) {
        bus_.disconnect(kService, sessionPath_, kSession, "Closed", this, SLOT(onSessionClosed()));
        bus_.asyncCall(QDBusMessage::createMethodCall(kService, sessionPath_, kSession, "Close"));
        sessionPath_.clear();
    }
    limit_->stop();
}

} // namespace lumivane
