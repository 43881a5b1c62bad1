// lumivane-sender: the program. Answers the two diagnostic options before anything exists, hands
// a second start's request to the running instance, else starts the application.
#include "platform/Permissions.h"
#include "shell/QELApp.h"
#include "shell/QELCommandLine.h"
#include "shell/QELInstanceLink.h"
#include "shell/QELLaunch.h"
#include "shell/QELSnapshotCatalogue.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>

#include <cstdio>
#include <string>
#include <vector>

using namespace lumivane;

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv, argv + argc);

    if (QELCommandLine::wantsPermissionStatus(arguments)) {
        const std::string line = QELCommandLine::permissionStatusLine(*Permissions::shared());
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
        return 0;
    }
    if (auto folder = QELCommandLine::snapshotPath(arguments)) {
        // Rendered off screen: no window, no status-bar item, no engine.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        QApplication::setWindowIcon(QIcon(":/icons/lumivane-sender.svg")); // the built-in one, not a theme's
        return QELSnapshotCatalogue::run(*folder);
    }

    auto claim = QELInstanceLink::forwardOrClaim(QELCommandLine::forwardedRequest(arguments));
    switch (claim.outcome) {
    case QELInstanceLink::Claim::Outcome::forwarded:
        return 0;
    case QELInstanceLink::Claim::Outcome::failed:
        std::fprintf(stderr, "lumivane-sender: %s\n", claim.error.c_str());
        return 1;
    case QELInstanceLink::Claim::Outcome::becameInstance:
        break;
    }

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QGuiApplication::setDesktopFileName("lumivane-sender");
    QApplication::setWindowIcon(QIcon::fromTheme("lumivane-sender", QIcon(":/icons/lumivane-sender.svg")));
    QELApp shell(arguments, claim);
    // The launch work runs when the event loop starts, unless the main window showed first.
    QTimer::singleShot(0, [] { QELLaunch::shared().runIfDue(); });
    return app.exec();
}
