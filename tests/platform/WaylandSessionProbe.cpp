// Makes a virtual monitor's sessions on the session bus, prints the stream's PipeWire node on a
// line of its own, and keeps the sessions until it is killed.
#include "platform/linux/LinuxBackends.h"
#include "platform/wayland/MutterScreenCastSession.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    lumivane::installLinuxBackends();
    QCoreApplication app(argc, argv);
    lumivane::MutterScreenCastSession session(QDBusConnection::sessionBus());
    QObject::connect(&session, &lumivane::MutterScreenCastSession::streamReady, [](quint32 node) {
        std::printf("%u\n", node);
        std::fflush(stdout);
    });
    QObject::connect(&session, &lumivane::MutterScreenCastSession::ended, [](const QString& reason) {
        std::fprintf(stderr, "%s\n", qPrintable(reason));
        QCoreApplication::exit(1);
    });
    QString error;
    if (!session.startVirtual(lumivane::MutterCursorMode::embedded, error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    return app.exec();
}
