// The console's window with its Permissions window asked for before the console opens (as the main
// window's "Open Permissions" does), on the Wayland compositor in $WAYLAND_DISPLAY, as the program
// shows them. Once the Permissions window is on screen it writes one line, "sheet TOP TRANSIENT": the
// height of the frame Qt draws above it (its title bar) and whether Qt holds it transient for the
// console's window (1 or 0). It then stays until it is ended.
//
// With `--road NAME` (ConsoleWindows.h) it then minimises the Permissions window, as its title bar's
// button does, writes "minimised" once the compositor has given the focus to another window (or
// ends when it does not within 20 s), takes
// that road and writes "reopened ACTIVE" once the Permissions window has the focus again or after
// 10 s (ACTIVE 1 or 0). `--png PATH` writes the Permissions window's picture then; `--chinese`
// shows it in Chinese.
#include "../service/ServiceTestKit.h"
#include "ConsoleWindows.h"

#include "console/KGDisplaySenderContentView.h"
#include "console/KGDisplaySenderPermissionAssistant.h"
#include "model/KGConsoleModel.h"
#include "platform/linux/LinuxBackends.h"
#include "platform/sim/SettableDesktopAccess.h"
#include "shell/QELWindowRegistry.h"
#include "testing/EventLoop.h"

#include <QApplication>
#include <QStringList>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <memory>

using namespace lumivane;

namespace {

QString optionValue(const QStringList& arguments, const QString& option) {
    const qsizetype at = arguments.indexOf(option);
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : QString();
}

const testkit::PermissionsRoad* roadNamed(const QString& name) {
    for (const auto& road : testkit::kPermissionsRoads)
        if (name == QLatin1String(road.name)) return &road;
    return nullptr;
}

bool hasFocus(const QWidget* window) {
    return window && window->windowHandle() && QGuiApplication::focusWindow() == window->windowHandle();
}

} // namespace

int main(int argc, char** argv) {
    installLinuxBackends();
    QApplication app(argc, argv);
    const QStringList arguments = QApplication::arguments();
    // Everything is allowed: the sheet comes only because it was asked for.
    DesktopAccess::setShared(std::make_shared<SettableDesktopAccess>());
    testkit::ServiceFixture f;
    f.defaults->setString("qv.kgdisplaysender.language",
                          arguments.contains("--chinese") ? "chinese" : "english");
    KGConsoleModel console(f.service());
    auto registry = testkit::consoleWindows(console);
    QELWindowRegistry& windows = *registry;
    console.showPermissions();
    windows.open("advanced");

    QWidget& consoleWindow = windows.window("advanced");
    const auto sheet = [&]() -> QWidget* {
        auto* view = consoleWindow.findChild<KGDisplaySenderContentView*>();
        return view ? view->assistant() : nullptr;
    };
    testkit::spinUntil(
        [&] { return sheet() && sheet()->windowHandle() && sheet()->windowHandle()->isExposed(); },
        std::chrono::hours(1));
    const bool transient = sheet()->windowHandle()->transientParent() == consoleWindow.windowHandle();
    std::printf("sheet %d %d\n", sheet()->windowHandle()->frameMargins().top(), transient ? 1 : 0);
    std::fflush(stdout);

    if (const auto* road = roadNamed(optionValue(arguments, "--road"))) {
        testkit::spinUntil([&] { return hasFocus(sheet()); });
        sheet()->showMinimized();
        if (!testkit::spinUntil([&] { return QGuiApplication::focusWindow() && !hasFocus(sheet()); }))
            return 1; // the compositor kept it
        std::printf("minimised\n");
        std::fflush(stdout);
        road->take(windows, console);
        const bool active = testkit::spinUntil([&] { return hasFocus(sheet()); }, std::chrono::seconds(10));
        if (const QString png = optionValue(arguments, "--png"); !png.isEmpty() && sheet())
            sheet()->grab().save(png);
        std::printf("reopened %d\n", active ? 1 : 0);
        std::fflush(stdout);
    }
    return app.exec();
}
