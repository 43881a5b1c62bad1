#include "support/QELReportDestination.h"

#include "platform/DBusAnswer.h"
#include "support/QELLog.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QStringList>
#include <QUrl>

namespace lumivane {

namespace {

// How long the file manager may take to answer, starting first when it is only activatable.
constexpr int kFileManagerAnswerMs = 5000;

void openFolder(const std::filesystem::path& file) {
    // An argument vector, never a shell: the path comes from the save dialog.
    const QString folder = QString::fromStdString(file.parent_path().string());
    if (!QProcess::startDetached(QStringLiteral("xdg-open"), {folder}))
        QELLog::note("[qel] could not show the saved report's folder");
}

} // namespace

void DesktopFileRevealer::reveal(const std::filesystem::path& file) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    auto* app = QCoreApplication::instance();
    if (!bus.isConnected() || !app) {
        openFolder(file);
        return;
    }
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, QStringLiteral("/org/freedesktop/FileManager1"), service, QStringLiteral("ShowItems"));
    const QString uri =
        QUrl::fromLocalFile(QString::fromStdString(file.string())).toString(QUrl::FullyEncoded);
    call << QStringList{uri} << QString();
    // Not waited for: the file manager is another process, and the person's click returns at once.
    // One that refuses, is missing (the bus says so) or does not answer in time leaves it to xdg-open.
    whenDBusAnswers(bus.asyncCall(call, kFileManagerAnswerMs), app, [file](const QDBusMessage& reply) {
        if (reply.type() == QDBusMessage::ErrorMessage) openFolder(file);
    });
}

} // namespace lumivane
