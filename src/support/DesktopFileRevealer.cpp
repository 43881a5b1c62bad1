#include "support/QELReportDestination.h"

#include "support/QELLog.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QStringList>
#include <QUrl>

namespace lumivane {

namespace {
bool showItemsOverBus(const std::filesystem::path& file) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    if (QDBusConnectionInterface* names = bus.interface()) {
        const auto registered = names->isServiceRegistered(service);
        // Activatable services are not registered yet; the call below starts them.
        if (!registered.isValid()) return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, QStringLiteral("/org/freedesktop/FileManager1"), service, QStringLiteral("ShowItems"));
    const QString uri =
        QUrl::fromLocalFile(QString::fromStdString(file.string())).toString(QUrl::FullyEncoded);
    call << QStringList{uri} << QString();
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}
} // namespace

void DesktopFileRevealer::reveal(const std::filesystem::path& file) {
    if (showItemsOverBus(file)) return;
    // An argument vector, never a shell: the path comes from the save dialog.
    const QString folder = QString::fromStdString(file.parent_path().string());
    if (!QProcess::startDetached(QStringLiteral("xdg-open"), {folder}))
        QELLog::note("[qel] could not show the saved report's folder");
}

} // namespace lumivane
