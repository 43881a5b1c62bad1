// The console's window with its Permissions window asked for before the console opens (as the main
// window's "Open Permissions" does), on the Wayland compositor in $WAYLAND_DISPLAY, as the program
// shows them. Once the Permissions window is on screen it writes one line, "sheet TOP TRANSIENT": the
// height of the frame Qt draws above it (its title bar) and whether Qt holds it transient for the
// console's window (1 or 0). It then stays until it is ended.
#include "../service/ServiceTestKit.h"
#include "ConsoleWindows.h"

#include "console/KGDisplaySenderContentView.h"
#include "console/KGDisplaySenderPermissionAssistant.h"
#include "model/KGConsoleModel.h"
#include "platform/linux/LinuxBackends.h"
#include "platform/sim/SettableDesktopAccess.h"
#include "shell/QELWindowRegistry.h"

#include <QApplication>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <memory>

using namespace lumivane;

int main(int argc, char** argv) {
    installLinuxBackends();
    QApplication app(argc, argv);
    // Everything is allowed: the sheet comes only because it was asked for.
    DesktopAccess::setShared(std::make_shared<SettableDesktopAccess>());
    testkit::ServiceFixture f;
    f.defaults->setString("qv.kgdisplaysender.language", "english");
    KGConsoleModel console(f.service());
    auto registry = testkit::consoleWindows(console);
    QELWindowRegistry& windows = *registry;
    console.showPermissions();
    windows.open("advanced");

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* view = windows.window("advanced").findChild<KGDisplaySenderContentView*>();
        QWidget* sheet = view ? view->assistant() : nullptr;
        QWindow* handle = sheet ? sheet->windowHandle() : nullptr;
        if (!handle || !handle->isExposed()) return;
        poll.stop();
        const bool transient = handle->transientParent() == windows.window("advanced").windowHandle();
        std::printf("sheet %d %d\n", handle->frameMargins().top(), transient ? 1 : 0);
        std::fflush(stdout);
    });
    poll.start(50);
    return app.exec();
}
