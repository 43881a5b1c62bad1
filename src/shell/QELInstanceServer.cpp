#include "shell/QELInstanceLink.h"

#include "platform/UnifiedLog.h"
#include "support/QELLog.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QTimer>
#include <QVariant>

#include <unistd.h>

namespace lumivane {

namespace {

// A peer gets this long to send its whole request.
constexpr int kRequestMilliseconds = 10000;

} // namespace

QELInstanceServer::QELInstanceServer(Handler onRequest, QObject* parent)
    : QObject(parent), onRequest_(std::move(onRequest)), server_(std::make_unique<QLocalServer>()) {
    connect(server_.get(), &QLocalServer::newConnection, this, &QELInstanceServer::accept);
}

QELInstanceServer::~QELInstanceServer() {
    close();
}

bool QELInstanceServer::listen(QELInstanceLink::Claim& claim) {
    const QString path = QString::fromStdString(claim.paths.socket.string());
    // The folder is private; the socket is too.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    const bool listening = server_->listen(path);
    if (!listening)
        QELLog::note("[qel] cannot listen for other starts: " +
                     logSafeField(server_->errorString().toStdString()));
    if (claim.lock) claim.lock->unlock();
    claim.lock.reset();
    return listening;
}

void QELInstanceServer::close() {
    if (!server_ || !server_->isListening()) return;
    server_->close();
    Q_EMIT closed();
}

bool QELInstanceServer::isListening() const {
    return server_ && server_->isListening();
}

void QELInstanceServer::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        socket->setParent(this);
        if (quitting_ && quitting_()) {
            close();
            socket->abort();
            socket->deleteLater();
            continue;
        }
        const auto user = QELInstanceLink::peerUser(static_cast<int>(socket->socketDescriptor()));
        if (!user || *user != ::getuid()) {
            QELLog::note("[qel] refused a start of another user (uid " +
                         (user ? std::to_string(*user) : std::string("unknown")) + ")");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QPointer<QLocalSocket> weak(socket);
        QTimer::singleShot(kRequestMilliseconds, this, [weak] {
            if (weak && weak->property("answered").isNull()) {
                QELLog::note("[qel] a start sent no complete request in time");
                weak->abort();
            }
        });
        readFrom(socket);
    }
}

void QELInstanceServer::readFrom(QLocalSocket* socket) {
    if (!socket->property("answered").isNull()) return;
    QByteArray buffered = socket->property("request").toByteArray() + socket->readAll();
    if (buffered.size() > QELInstanceLink::kMaxRequestBytes) {
        const std::string why =
            "request of more than " + std::to_string(QELInstanceLink::kMaxRequestBytes) + " bytes";
        QELLog::note("[qel] refused a start's " + why);
        refuse(socket, why);
        return;
    }
    socket->setProperty("request", buffered);
    if (!buffered.endsWith("\nend\n")) return; // more to come
    socket->setProperty("answered", true);
    const std::string text = buffered.toStdString();
    const auto request = QELInstanceLink::decode(text);
    if (!request) {
        QELLog::note("[qel] refused a malformed request from another start: " + logSafeField(text));
        refuse(socket, "malformed request");
        return;
    }
    if (const auto refusal = onRequest_(*request)) {
        refuse(socket, logSafeField(*refusal));
        return;
    }
    answer(socket, QELInstanceLink::kAcknowledgement);
}

void QELInstanceServer::refuse(QLocalSocket* socket, const std::string& why) {
    answer(socket, QELInstanceLink::refusalAnswer(why));
}

void QELInstanceServer::answer(QLocalSocket* socket, const std::string& text) {
    socket->setProperty("answered", true);
    socket->setProperty("request", QVariant());
    socket->write(text.data(), static_cast<qint64>(text.size()));
    socket->flush();
    socket->disconnectFromServer();
}

} // namespace lumivane
