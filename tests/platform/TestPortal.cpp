#include "TestPortal.h"

#include "platform/wayland/MutterDisplayConfig.h"
#include "testing/MutterLayoutNow.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>

#include <cstdlib>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace lumivane::waylandtest {
namespace {

constexpr char kPortalConnectionName[] = "lumivane-test-portal";
constexpr char kService[] = "org.freedesktop.portal.Desktop";
constexpr char kPath[] = "/org/freedesktop/portal/desktop";

// One entry of Start's "streams": a PipeWire node and its properties.
struct Stream {
    uint node = 0;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& out, const Stream& stream) {
    out.beginStructure();
    out << stream.node << stream.properties;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, Stream& stream) {
    in.beginStructure();
    in >> stream.node >> stream.properties;
    in.endStructure();
    return in;
}

// The caller's Request object, as the portal's documentation names it.
QString requestPath(const QDBusMessage& call, const QVariantMap& options) {
    QString sender = call.service().mid(1);
    sender.replace('.', '_');
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
        .arg(sender, options.value("handle_token").toString());
}

QVariantMap optionsOf(const QDBusMessage& call) {
    QVariantMap options;
    call.arguments().last().value<QDBusArgument>() >> options;
    return options;
}

// A new connection to the test's PipeWire, as the portal opens one for the caller.
int pipewireConnection() {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/pipewire-0";
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace
} // namespace lumivane::waylandtest

Q_DECLARE_METATYPE(lumivane::waylandtest::Stream)

namespace lumivane::waylandtest {

TestPortal::TestPortal(const std::string& busAddress)
    : bus_(QDBusConnection::connectToBus(QString::fromStdString(busAddress), kPortalConnectionName)) {
    qDBusRegisterMetaType<Stream>();
    qDBusRegisterMetaType<QList<Stream>>();
    bus_.registerVirtualObject(kPath, this, QDBusConnection::SubPath);
    bus_.registerService(kService);
}

TestPortal::~TestPortal() {
    recording_.reset();
    bus_.unregisterService(kService);
    bus_.unregisterObject(kPath, QDBusConnection::UnregisterTree);
    QDBusConnection::disconnectFromBus(kPortalConnectionName);
}

QString TestPortal::introspect(const QString&) const {
    return {};
}

void TestPortal::answer(const QDBusMessage& call, const QString& path, uint response,
                        const QVariantMap& results) {
    bus_.send(call.createReply(QVariant::fromValue(QDBusObjectPath(path))));
    // The answer comes after the reply, as a signal the caller subscribed to beforehand.
    respond(path, response, results);
}

void TestPortal::respond(const QString& path, uint response, const QVariantMap& results) {
    auto signal = QDBusMessage::createSignal(path, "org.freedesktop.portal.Request", "Response");
    signal << response << results;
    bus_.send(signal);
}

bool TestPortal::handleMessage(const QDBusMessage& call, const QDBusConnection&) {
    const auto member = call.member();
    if (call.interface() == "org.freedesktop.DBus.Properties" && member == "GetAll") {
        bus_.send(call.createReply(
            QVariantMap{{"version", 4u}, {"AvailableSourceTypes", 1u}, {"AvailableCursorModes", 7u}}));
        return true;
    }
    if (call.interface() == "org.freedesktop.portal.Session" && member == "Close") {
        if (call.path() == sessionPath_) recording_.reset();
        bus_.send(call.createReply());
        return true;
    }
    if (call.interface() == "org.freedesktop.portal.Request" && member == "Close") {
        bus_.send(call.createReply());
        return true;
    }
    if (call.interface() != "org.freedesktop.portal.ScreenCast") return false;
    const auto options = optionsOf(call);
    const auto request = requestPath(call, options);
    if (member == "CreateSession") {
        QString sender = call.service().mid(1);
        sender.replace('.', '_');
        sessionPath_ = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                           .arg(sender, options.value("session_handle_token").toString());
        answer(call, request, 0, {{"session_handle", sessionPath_}});
    } else if (member == "SelectSources") {
        selected_ = options;
        cursorMode_ = options.value("cursor_mode", 2u).toUInt();
        answer(call, request, 0, {});
    } else if (member == "Start") {
        start(call, request);
    } else if (member == "OpenPipeWireRemote") {
        const int fd = pipewireConnection();
        bus_.send(call.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(fd))));
        ::close(fd);
    } else {
        return false;
    }
    return true;
}

void TestPortal::start(const QDBusMessage& call, const QString& request) {
    const auto token = selected_.value("restore_token").toString();
    if (token.isEmpty() || token != issuedToken_) {
        ++asked_;
        switch (person_) {
        case Person::approves:
            break;
        case Person::cancels:
        case Person::refuses:
            answer(call, request, person_ == Person::cancels ? 1 : 2, {});
            return;
        case Person::cancelsAfterTheSessionCloses:
        case Person::onlyClosesTheSession:
            bus_.send(call.createReply(QVariant::fromValue(QDBusObjectPath(request))));
            bus_.send(QDBusMessage::createSignal(sessionPath_, "org.freedesktop.portal.Session", "Closed"));
            if (person_ == Person::cancelsAfterTheSessionCloses) respond(request, 1, {});
            return;
        }
    }
    QString error;
    auto monitors = testkit::mutterMonitorsNow(bus_, error);
    recording_ = std::make_unique<MutterScreenCastSession>(bus_);
    const auto cursor = cursorMode_ == 4 ? MutterCursorMode::metadata : MutterCursorMode::embedded;
    if (!monitors || !recording_->startMirror(mutterMainConnector(*monitors), cursor, error)) {
        answer(call, request, 2, {});
        return;
    }
    // Answered once the compositor names the stream.
    bus_.send(call.createReply(QVariant::fromValue(QDBusObjectPath(request))));
    QObject::connect(recording_.get(), &MutterScreenCastSession::streamReady, recording_.get(),
                     [this, request](quint32 node) {
                         issuedToken_ = QStringLiteral("token-%1").arg(++tokens_);
                         respond(request, 0,
                                 {{"streams", QVariant::fromValue(QList<Stream>{{node, {}}})},
                                  {"restore_token", issuedToken_}});
                     });
}

void TestPortal::stopSharing() {
    // The recording goes when the caller closes its side; its stream's end would race the signal.
    bus_.send(QDBusMessage::createSignal(sessionPath_, "org.freedesktop.portal.Session", "Closed"));
}

} // namespace lumivane::waylandtest
