// lumivane-sender: the program. Answers the two diagnostic options, --help, --version and a refused
// option before anything exists, hands a second start's request to the running instance, else
// starts the application.
#include "model/QELLocalAudioMute.h"
#include "platform/MainThread.h"
#include "platform/NetConnection.h"
#include "platform/OutputMuteControl.h"
#include "platform/Permissions.h"
#include "platform/UnifiedLog.h"
#include "platform/UserDefaults.h"
#include "platform/linux/LinuxBackends.h"
#include "platform/linux/PulseOutputMuteControl.h"
#include "platform/linux/RandrRecovery.h"
#include "platform/linux/TerminationRestore.h"
#include "platform/wayland/WaylandBackends.h"
#include "service/KGDisplaySenderService.h"
#include "session/KGCaptureStreamRetirement.h"
#include "shell/LeakCheckModules.h"
#include "shell/QELApp.h"
#include "shell/QELCommandLine.h"
#include "shell/QELInstanceLink.h"
#include "shell/QELLaunch.h"
#include "shell/QELSnapshotCatalogue.h"
#include "support/QELLog.h"
#include "support/QELLogFile.h"

#include <QApplication>
#include <QEventLoop>
#include <QIcon>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace lumivane;

namespace {
using std::chrono::milliseconds;

// How long the way out waits for every connection's final message, and again for the
// connections to close (NetConnection::cancelAllAndWait).
constexpr milliseconds kConnectionsCloseWithin{2000};
// From an ending signal to the restores alone: the quit's own bounded waits on the main thread and
// a margin for the rest of the way out, 12 s. The quit's start asks every capture stream to stop
// without waiting for it and sends the teardowns; from then on two bounds run side by side, so
// they cost the longer of the two, not their sum: the teardowns' (kQuitFallbackSeconds, then the
// quit goes on) and the capture streams' (a virtual display's end waits for a stream still stopping
// until kEndingBound after its stop was asked, and no later wait, the application's end or the
// static objects', waits for it past that). The waits after them follow one another and add up:
// this computer's speakers' mute switch (one connection time-out), then the connections' final
// messages and their closes (kConnectionsCloseWithin each). The DNS-SD thread's end is not among
// them: its browser belongs to the service, which is never destroyed.
// A slow quit that still moves is never cut; only a stuck one waits this long for the restores.
constexpr milliseconds kSignalledQuitMargin{2000};
constexpr milliseconds kSignalledQuitWithin =
    std::max(std::chrono::duration_cast<milliseconds>(
                 std::chrono::duration<double>(KGDisplaySenderService::kQuitFallbackSeconds)),
             milliseconds(KGCaptureStreamRetirement::kEndingBound)) +
    milliseconds(PulseOutputMuteControl::kConnectTimeoutMs) + 2 * kConnectionsCloseWithin +
    kSignalledQuitMargin;
static_assert(kSignalledQuitWithin == milliseconds(12000), "the notes and the README say 12 s");

std::string environmentText(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Whether this is a Wayland session, by the environment alone: no bus is asked.
bool inWaylandSession() {
    return isWaylandSession({environmentText("WAYLAND_DISPLAY"), environmentText("XDG_SESSION_TYPE")});
}

// GNOME's compositor is asked without waiting, each question bounded to a few seconds: the line
// says its answer, or its silence, rather than what it might grant.
void awaitPermissionAnswers(Permissions& permissions) {
    const auto known = [&permissions] {
        return !permissions.notKnownYet(Permissions::Kind::screenRecording) &&
               !permissions.notKnownYet(Permissions::Kind::accessibility);
    };
    if (known()) return;
    QEventLoop loop;
    const auto changes = permissions.observeChanges([&] {
        if (known()) loop.quit();
    });
    // Past the bound of the questions: what is known by then is said.
    QTimer::singleShot(std::chrono::seconds(10), &loop, &QEventLoop::quit);
    if (!known()) loop.exec();
}
} // namespace

int main(int argc, char** argv) {
    // The backends every path below stands on; a Wayland session's replace some once the
    // application exists.
    installLinuxBackends();
    const std::vector<std::string> arguments(argv, argv + argc);

    if (QELCommandLine::wantsPermissionStatus(arguments)) {
        // A Wayland session answers through its own backends, which ask the session bus; an X
        // session's answer is the X server's, and no bus is asked for it.
        QCoreApplication app(argc, argv);
        if (inWaylandSession()) installSessionBackends();
        awaitPermissionAnswers(*Permissions::shared());
        const std::string line = QELCommandLine::permissionStatusLine(*Permissions::shared());
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
        // The session bus's connection ends its set-up on this thread's event loop: one turn of
        // the loop lets it, so that what it queued there is not left behind at exit.
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
        app.exec();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return 0;
    }
    const auto parsed = QELCommandLine::parse(arguments);
    switch (parsed.mode) {
    case QELCommandLine::Parsed::Mode::help:
        std::fputs(QELCommandLine::usage().c_str(), stdout);
        return 0;
    case QELCommandLine::Parsed::Mode::version:
        std::fputs(QELCommandLine::versionLine().c_str(), stdout);
        return 0;
    case QELCommandLine::Parsed::Mode::refused:
        std::fprintf(stderr, "lumivane-sender: unknown option %s\n\n%s",
                     logSafeField(parsed.refusedOption, 80).c_str(), QELCommandLine::usage().c_str());
        return QELCommandLine::kRefusedExitCode;
    case QELCommandLine::Parsed::Mode::start:
        break;
    }
    if (auto folder = QELCommandLine::snapshotPath(arguments)) {
        // Rendered off screen: no window, no status-bar item, no engine.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        QApplication::setWindowIcon(QIcon(":/icons/lumivane-sender.svg")); // the built-in one, not a theme's
        return QELSnapshotCatalogue::run(*folder);
    }

    auto claim = QELInstanceLink::forwardOrClaim(QELCommandLine::forwardedRequest(arguments));
    for (const auto& notice : claim.notices)
        std::fprintf(stderr, "lumivane-sender: %s\n", notice.c_str());
    switch (claim.outcome) {
    case QELInstanceLink::Claim::Outcome::forwarded:
        return 0;
    case QELInstanceLink::Claim::Outcome::refused:
    case QELInstanceLink::Claim::Outcome::failed:
        std::fprintf(stderr, "lumivane-sender: %s\n", claim.error.c_str());
        return 1;
    case QELInstanceLink::Claim::Outcome::becameInstance:
        break;
    }

    // From here on this process is the instance: the log file takes every line, those of the
    // recovery below too, so that a report after a crash shows what the start put back.
    QELLogFile::copySystemLogLines();
    for (const auto& notice : claim.notices)
        logPlain("Lumivane: " + notice);
    // What a killed run left on the X screen goes before the application reads the screens: its
    // windows then open on the main output where the screen has it again, not where a receiver's
    // display left of it had pushed it. The display system's choice, later, finds nothing left.
    // A Wayland session's windows are placed by its compositor, and this program changes no X
    // screen there: its X server is left alone.
    if (!inWaylandSession()) recoverLeftDisplays(environmentText("DISPLAY"));
    QApplication app(argc, argv);
    // Gone just before the application: its Wayland platform closes the GL driver it loaded, and
    // the leak check at exit must still see what the driver holds (sanitizer builds only).
    const ModulesKeptForLeakCheck keptForLeakCheck;
    QApplication::setQuitOnLastWindowClosed(false);
    QGuiApplication::setDesktopFileName("lumivane-sender");
    QApplication::setWindowIcon(QIcon::fromTheme("lumivane-sender", QIcon(":/icons/lumivane-sender.svg")));
    // Before anything reads the displays: a GNOME Wayland session gets the compositor's backends,
    // another Wayland desktop the portal's.
    const auto session = installSessionBackends();
    QELApp shell(arguments, claim);
    logPlain(sessionBackendLine(session));
    if (!shell.ownsTheInstanceSocket()) {
        // Unreachable by other starts, it would let each of them become an instance too.
        std::fprintf(stderr, "lumivane-sender: cannot listen for other starts at %s\n",
                     claim.paths.socket.c_str());
        return 1;
    }
    // The launch work runs when the event loop starts, unless the main window showed first.
    runOnNextTurn(&app, [] { QELLaunch::shared().runIfDue(); });
    // A SIGTERM, SIGHUP, SIGINT or SIGQUIT (a logout, a stop of the user's service, a closed
    // terminal, Ctrl+C in it) ends the program as its Quit does, so each receiver is told. Should
    // that not end it within all its own waits (a stuck main thread), the restores alone do: what
    // the settings could not save is kept for the next start on that way out too, and this
    // computer's speakers, muted while the sound played only on the receiver, are given back.
    const int keepSettings = TerminationRestore::add(
        [defaults = UserDefaults::standardPointer()] { defaults->saveOrKeepForNextStart(); });
    const int giveSpeakersBack = TerminationRestore::add([defaults = UserDefaults::standardPointer()] {
        QELLocalAudioMute::unmuteRecordedOutput(*defaults, &OutputMuteControl::shared);
    });
    TerminationRestore::quitFirst(
        [weak = QPointer<QELApp>(&shell)](int signal) {
            QELLog::note(std::string("[qel] quitting on SIG") + ::sigabbrev_np(signal));
            if (weak) weak->quit();
        },
        kSignalledQuitWithin);
    const int status = app.exec();
    // The quit has handed each receiver its teardown; a connection still closing lets it leave
    // whole before the process ends, rather than the kernel resetting it with input unread.
    NetConnection::cancelAllAndWait(kConnectionsCloseWithin);
    TerminationRestore::quitFirst(nullptr, {});
    TerminationRestore::remove(giveSpeakersBack);
    TerminationRestore::remove(keepSettings);
    return status;
}
