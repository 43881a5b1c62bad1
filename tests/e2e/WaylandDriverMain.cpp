// lumivane-wldriver: a person's keys on a GNOME Wayland desktop for the app's road, sent through a
// remote desktop session of the compositor (a Wayland client cannot send input to another), and
// what the compositor lists as its monitors.
//
//   lumivane-wldriver type DIGITS          the digits, one key each, to the focused window
//   lumivane-wldriver key ctrl+q           Ctrl+Q to the focused window
//   lumivane-wldriver monitors             one line per monitor: "CONNECTOR WxH"
#include "platform/linux/LinuxBackends.h"
#include "platform/wayland/MutterDisplayConfig.h"
#include "platform/wayland/MutterScreenCastSession.h"
#include "testing/MutterLayoutNow.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QEventLoop>
#include <QTimer>

#include <linux/input-event-codes.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace lumivane;

namespace {

void pause(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

void sendKey(const MutterScreenCastSession& session, uint32_t code, bool pressed) {
    auto message =
        QDBusMessage::createMethodCall("org.gnome.Mutter.RemoteDesktop", session.remoteDesktopPath(),
                                       "org.gnome.Mutter.RemoteDesktop.Session", "NotifyKeyboardKeycode");
    message.setArguments({QVariant::fromValue(code), pressed});
    session.bus().call(message);
}

// Strokes of one key each; a stroke of several keys holds all but the last around it.
int sendStrokes(const std::vector<std::vector<uint32_t>>& strokes) {
    auto bus = QDBusConnection::sessionBus();
    QString error;
    std::vector<MutterMonitor> monitors;
    if (auto found = testkit::mutterMonitorsNow(bus, error)) monitors = *found;
    MutterScreenCastSession session(bus);
    // Keys go through the remote desktop session once the compositor started the cast.
    QEventLoop started;
    QObject::connect(&session, &MutterScreenCastSession::castStarted, &started, &QEventLoop::quit);
    QObject::connect(&session, &MutterScreenCastSession::ended, &started, [&](const QString& reason) {
        error = reason;
        started.quit();
    });
    if (!session.startMirror(mutterMainConnector(monitors), MutterCursorMode::embedded, error)) {
        std::fprintf(stderr, "lumivane-wldriver: %s\n", error.toUtf8().constData());
        return 1;
    }
    started.exec();
    if (!session.started()) {
        std::fprintf(stderr, "lumivane-wldriver: %s\n", error.toUtf8().constData());
        return 1;
    }
    // The session's keyboard appears with its first key, and windows hear of it a moment later:
    // a key that changes nothing goes first.
    sendKey(session, KEY_LEFTSHIFT, true);
    sendKey(session, KEY_LEFTSHIFT, false);
    pause(500);
    for (const auto& stroke : strokes) {
        for (const auto code : stroke)
            sendKey(session, code, true);
        for (auto it = stroke.rbegin(); it != stroke.rend(); ++it)
            sendKey(session, *it, false);
        pause(50);
    }
    pause(300);
    session.stop();
    return 0;
}

std::optional<uint32_t> digitKey(char digit) {
    if (digit == '0') return KEY_0;
    if (digit >= '1' && digit <= '9') return static_cast<uint32_t>(KEY_1 + (digit - '1'));
    return std::nullopt;
}

int usage() {
    std::fputs("usage: lumivane-wldriver type DIGITS | key ctrl+q | monitors\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    installLinuxBackends();
    QCoreApplication app(argc, argv);
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "type") {
        std::vector<std::vector<uint32_t>> strokes;
        for (const char c : args[1]) {
            const auto code = digitKey(c);
            if (!code) return usage();
            strokes.push_back({*code});
        }
        return sendStrokes(strokes);
    }
    if (args.size() == 2 && args[0] == "key" && args[1] == "ctrl+q")
        return sendStrokes({{KEY_LEFTCTRL, KEY_Q}});
    if (args.size() == 1 && args[0] == "monitors") {
        QString error;
        const auto monitors = testkit::mutterMonitorsNow(QDBusConnection::sessionBus(), error);
        if (!monitors) {
            std::fprintf(stderr, "lumivane-wldriver: %s\n", error.toUtf8().constData());
            return 1;
        }
        for (const auto& monitor : *monitors)
            std::printf("%s %dx%d\n", monitor.connector.toUtf8().constData(), monitor.width, monitor.height);
        return 0;
    }
    return usage();
}
