// The main of every window test binary. The binary's cases share one process, in its own network
// namespace, each case with its own HOME (and a private runtime folder for single-instance
// sockets: testing/CaseIsolation.h), under a
// QApplication drawn the same on every machine: the Fusion style, the light palette, fixed fonts
// (DejaVu Sans, Noto Sans CJK SC; a missing one fails the start) and the program's icon. It is on
// the offscreen platform, unless the binary is built for a desktop: LUMIVANE_TEST_ON_DESKTOP, a
// private Xvfb desktop with a window manager (openbox), where windows are really mapped, stacked
// and activated and keys go to the focused widget; LUMIVANE_TEST_ON_GROWABLE_DESKTOP, a private
// Xvfb whose screen grows by RandR monitors, as the receiver's display does.
#include "platform/linux/LinuxBackends.h"
#include "testing/BuildPaths.h"
#include "testing/CaseIsolation.h"
#include "testing/PrivateNetwork.h"
#include "testing/TempHome.h"
#include "ui/kit/QELPalette.h"

#include <QApplication>
#include <QFontDatabase>
#include <QIcon>
#include <QStyleFactory>
#include <gtest/gtest.h>

#if defined(LUMIVANE_TEST_ON_DESKTOP)
#include "testing/PrivateDesktop.h"
#include "testing/WindowManager.h"
#elif defined(LUMIVANE_TEST_ON_GROWABLE_DESKTOP)
#include "GrowableDesktop.h" // tests/platform, which such binaries compile
#endif

#include <cstdio>
#include <cstdlib>

#if defined(LUMIVANE_TEST_ON_DESKTOP) || defined(LUMIVANE_TEST_ON_GROWABLE_DESKTOP)
// Qt's X11 platform leaves one buffer of the D-Bus library behind when a window shows; libx265
// keeps a few frame-filter buffers past encoder close. Theirs, not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libx265.so\n";
}
#endif

namespace {

// False, with a line on standard error, when a font is missing.
bool prepareLook() {
    for (const char* family : {"DejaVu Sans", "Noto Sans CJK SC"})
        if (!QFontDatabase::families().contains(family)) {
            std::fprintf(stderr, "the font %s is missing\n", family);
            return false;
        }
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    lumivane::QELPalette::setDark(false);
    QApplication::setPalette(lumivane::QELPalette::palette(false));
    QFont font("DejaVu Sans");
    font.setPixelSize(13);
    font.setFamilies({"DejaVu Sans", "Noto Sans CJK SC"});
    QApplication::setFont(font);
    QApplication::setWindowIcon(
        QIcon(QString::fromStdString(lumivane::testkit::iconFile()))); // as the program sets it
    return true;
}

int runTests(int argc, char** argv) {
    QApplication app(argc, argv);
    if (!prepareLook()) return 1;
    return RUN_ALL_TESTS();
}

} // namespace

int main(int argc, char** argv) {
    lumivane::installLinuxBackends();
    lumivane::testkit::enterPrivateNetworkNamespace(); // before any thread exists
    ::testing::InitGoogleTest(&argc, argv);
    lumivane::testkit::isolateEachCase(true);
#if defined(LUMIVANE_TEST_ON_DESKTOP) || defined(LUMIVANE_TEST_ON_GROWABLE_DESKTOP)
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS(); // no desktop to list them
#endif
    lumivane::testkit::TempHome home;
    lumivane::testkit::useRuntimeFolderOf(home);
#if defined(LUMIVANE_TEST_ON_DESKTOP) || defined(LUMIVANE_TEST_ON_GROWABLE_DESKTOP)
    // With a display and no session bus, libdbus would launch one through the X server.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
#endif
#if defined(LUMIVANE_TEST_ON_DESKTOP)
    lumivane::testkit::XvfbServer server;
    if (!lumivane::testkit::startPrivateDesktop(server)) return 1;
    lumivane::testkit::TiedProcess windowManager;
    if (!lumivane::testkit::startWindowManager(windowManager, server.display())) {
        std::fprintf(stderr, "openbox did not start (scripts/setup installs it)\n");
        return 1;
    }
    const int result = runTests(argc, argv);
    lumivane::testkit::stopWindowManager(windowManager);
    return result;
#elif defined(LUMIVANE_TEST_ON_GROWABLE_DESKTOP)
    lumivane::testkit::GrowableDesktop desktop;
    if (!desktop.start(1280, 800)) {
        std::fprintf(stderr, "no growable Xvfb server could be started\n");
        return 1;
    }
    qputenv("DISPLAY", QByteArray::fromStdString(desktop.display()));
    qputenv("QT_QPA_PLATFORM", "xcb");
    return runTests(argc, argv);
#else
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return runTests(argc, argv);
#endif
}
