#include "PortalDesktop.h"

#include "testing/EventLoop.h"
#include "testing/TempHome.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace lumivane::portaltest {
namespace {

constexpr auto kStartLimit = std::chrono::seconds(60);
// sway drops root or refuses to start: it runs as nobody, in a folder of its own.
constexpr uid_t kNobody = 65534;
constexpr char kOutput[] = "HEADLESS-1";

// The first folder above `folder` that others may not pass through: sway, running as nobody,
// could not reach its own folder below it.
std::optional<std::filesystem::path> closedToOthers(const std::filesystem::path& folder) {
    for (auto above = folder.parent_path(); !above.empty(); above = above.parent_path()) {
        struct stat info {};
        if (::stat(above.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0) return above;
        if (above == above.root_path()) break;
    }
    return std::nullopt;
}

void writeFile(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file) << text;
}

// The socket sway made in its folder, once it listens.
std::optional<std::filesystem::path> waylandSocket(const std::filesystem::path& folder) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const auto name = entry.path().filename().string();
        if (name.starts_with("wayland-") && !name.ends_with(".lock") && entry.is_socket())
            return entry.path();
    }
    return std::nullopt;
}

// Whether sway shows its output yet, asked over its IPC socket in its folder. Its Wayland socket
// comes first; a portal backend that starts before the output finds no monitor to share.
bool swayShowsOutput(const std::filesystem::path& folder) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const auto name = entry.path().filename().string();
        if (!name.starts_with("sway-ipc.") || !entry.is_socket()) continue;
        testkit::TiedProcess swaymsg;
        if (!swaymsg.start({"swaymsg", "-s", entry.path().string(), "-r", "-t", "get_outputs"},
                           {.readOutput = true}))
            return false;
        const std::string outputs = swaymsg.readAll(std::chrono::seconds(10));
        return swaymsg.waitForExit(std::chrono::seconds(10)) == 0 &&
               outputs.find(std::string("\"") + kOutput + "\"") != std::string::npos;
    }
    return false;
}

constexpr char kPortal[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";

// Whether the portal's screen cast offers monitors (source type 1).
bool portalSharesMonitors(QDBusConnection& bus, int timeout) {
    auto get = QDBusMessage::createMethodCall(kPortal, kPortalPath, "org.freedesktop.DBus.Properties", "Get");
    get.setArguments(
        {QStringLiteral("org.freedesktop.portal.ScreenCast"), QStringLiteral("AvailableSourceTypes")});
    const auto reply = bus.call(get, QDBus::Block, timeout);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    return (qvariant_cast<QDBusVariant>(reply.arguments().front()).variant().toUInt() & 1) != 0;
}

// Ends the process that owns `name` on the bus, if any; the bus starts it again on the next call.
void stopBusService(QDBusConnection& bus, const char* name) {
    auto ask = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus", "GetConnectionUnixProcessID");
    ask.setArguments({QString::fromLatin1(name)});
    const auto reply = bus.call(ask, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
    const auto pid = pid_t(reply.arguments().front().toUInt());
    if (pid <= 1 || ::kill(pid, SIGTERM) != 0) return;
    // Gone once the bus no longer knows the name.
    auto has = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus", "NameHasOwner");
    has.setArguments({QString::fromLatin1(name)});
    testkit::spinUntil(
        [&] {
            const auto owned = bus.call(has, QDBus::Block, 5000);
            return owned.type() == QDBusMessage::ReplyMessage && !owned.arguments().isEmpty() &&
                   !owned.arguments().front().toBool();
        },
        std::chrono::seconds(10));
}

} // namespace

PortalDesktop::~PortalDesktop() {
    stop();
}

// The children die with this process, however it ends (testing/TiedChild.h). One that does not start
// says why in its log.
void PortalDesktop::spawn(const std::vector<std::string>& argv, const std::string& log,
                          const testkit::EnvironmentChanges& environment) {
    auto process = std::make_unique<testkit::TiedProcess>();
    const auto file = (runtimeDir_ / log).string();
    if (!process->start(argv, {.environment = environment, .logFile = file}))
        std::ofstream(file) << process->failure() << "\n";
    children_.push_back(std::move(process));
}

bool PortalDesktop::start(std::string& reason, int width, int height) {
    runtimeDir_ = testkit::makeTempFolder("lumivane-portal-");
    swayDir_ = testkit::makeTempFolder("lumivane-sway-");
    if (runtimeDir_.empty() || swayDir_.empty() || ::chown(swayDir_.c_str(), kNobody, kNobody) != 0) {
        reason = "cannot make the runtime folders";
        return false;
    }
    if (auto closed = closedToOthers(swayDir_)) {
        reason = "sway runs as nobody, who cannot pass through " + closed->string() +
                 " (the temporary folder, TMPDIR, must let others through: chmod o+x)";
        return false;
    }
    const auto config = runtimeDir_ / "config";
    std::filesystem::create_directories(config / "xdg-desktop-portal-wlr");
    // The chooser counts the questions and names no output: the person closed the dialog.
    writeFile(runtimeDir_ / "chooser",
              "#!/bin/sh\necho asked >> '" + (runtimeDir_ / "asked").string() + "'\n");
    std::filesystem::permissions(runtimeDir_ / "chooser", std::filesystem::perms::owner_all);
    writeFile(config / "xdg-desktop-portal-wlr" / "config",
              "[screencast]\nchooser_type=simple\nchooser_cmd=" + (runtimeDir_ / "chooser").string() + "\n");
    const auto swayConfig = swayDir_ / "config";
    std::string outputLine = "output ";
    outputLine.append(kOutput).append(" resolution ").append(std::to_string(width));
    outputLine.append("x").append(std::to_string(height)).append("\n");
    writeFile(swayConfig, outputLine);
    ::chown(swayConfig.c_str(), kNobody, kNobody);

    // Its change of user clears the parent-death signal the tied start gave it: it sets it again.
    spawn({"setpriv", "--reuid=" + std::to_string(kNobody), "--regid=" + std::to_string(kNobody),
           "--clear-groups", "--pdeathsig=KILL", "sway", "-c", swayConfig.string()},
          "sway.log",
          {{"WAYLAND_DISPLAY", std::nullopt},
           {"DISPLAY", std::nullopt},
           {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
           {"XDG_RUNTIME_DIR", swayDir_.string()},
           {"HOME", swayDir_.string()},
           {"WLR_BACKENDS", "headless"},
           {"WLR_RENDERER", "pixman"},
           {"WLR_LIBINPUT_NO_DEVICES", "1"}});
    std::optional<std::filesystem::path> socket;
    if (!testkit::spinUntil([&] { return (socket = waylandSocket(swayDir_)).has_value(); }, kStartLimit)) {
        reason = "sway did not start: " + lastWords("sway.log");
        return false;
    }
    if (!testkit::spinUntil([&] { return swayShowsOutput(swayDir_); }, kStartLimit)) {
        reason = "sway shows no output: " + lastWords("sway.log");
        return false;
    }

    // The bus starts the portals with what it was given: the compositor, the desktop's name (which
    // picks the wlroots backend) and the backend's settings.
    ::setenv("XDG_RUNTIME_DIR", runtimeDir_.c_str(), 1);
    ::setenv("WAYLAND_DISPLAY", socket->c_str(), 1);
    ::setenv("XDG_CURRENT_DESKTOP", "sway", 1);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::unsetenv("DISPLAY");

    // The address is printed into the log; it is the socket given here.
    spawn({"dbus-daemon", "--session", "--address=unix:path=" + (runtimeDir_ / "bus").string(), "--nofork",
           "--nopidfile", "--print-address=1"},
          "dbus.log");
    if (!testkit::spinUntil([&] { return std::filesystem::exists(runtimeDir_ / "bus"); }, kStartLimit)) {
        reason = "the private session bus did not start";
        return false;
    }
    busAddress_ = "unix:path=" + (runtimeDir_ / "bus").string();
    ::setenv("DBUS_SESSION_BUS_ADDRESS", busAddress_.c_str(), 1);
    spawn({"pipewire"}, "pipewire.log");
    if (!testkit::spinUntil([&] { return std::filesystem::exists(runtimeDir_ / "pipewire-0"); },
                            kStartLimit)) {
        reason = "PipeWire did not start";
        return false;
    }
    spawn({"wireplumber"}, "wireplumber.log");
    // The bus starts the portal on the first call to it. Started here, with time to spare: on two
    // loaded cores under the sanitizers its start outlasts a call's 25 s, which would fail the
    // program's first request for a reason no desktop has. The portal asks its wlroots backend once,
    // as it starts: a backend that did not answer in time leaves a portal without screen sharing
    // for good, which no desktop a person logs into keeps. Such a portal is stopped and started again.
    auto session =
        QDBusConnection::connectToBus(QString::fromStdString(busAddress_), "lumivane-portal-start");
    const auto timeout = int(std::chrono::milliseconds(kStartLimit).count());
    bool sharesMonitors = false;
    for (int attempt = 0; attempt < 3 && !sharesMonitors; ++attempt) {
        if (attempt > 0) {
            for (const char* name :
                 {"org.freedesktop.portal.Desktop", "org.freedesktop.impl.portal.desktop.wlr"})
                stopBusService(session, name);
        }
        const auto ping =
            QDBusMessage::createMethodCall(kPortal, kPortalPath, "org.freedesktop.DBus.Peer", "Ping");
        const auto reply = session.call(ping, QDBus::Block, timeout);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            reason = "the desktop portal did not start: " + reply.errorMessage().toStdString();
            break;
        }
        sharesMonitors = portalSharesMonitors(session, timeout);
        if (!sharesMonitors) reason = "the desktop portal offers no screen sharing: " + lastWords("dbus.log");
    }
    QDBusConnection::disconnectFromBus("lumivane-portal-start");
    return sharesMonitors;
}

int PortalDesktop::timesAsked() const {
    std::ifstream asked(runtimeDir_ / "asked");
    int lines = 0;
    for (std::string line; std::getline(asked, line);)
        ++lines;
    return lines;
}

std::string PortalDesktop::lastWords(const std::string& log) const {
    std::ifstream file(runtimeDir_ / log);
    std::stringstream text;
    text << file.rdbuf();
    auto words = text.str();
    return words.size() > 2000 ? words.substr(words.size() - 2000) : words;
}

void PortalDesktop::stop() {
    for (auto it = children_.rbegin(); it != children_.rend(); ++it)
        (*it)->end(std::chrono::seconds(5));
    children_.clear();
    std::error_code error;
    if (!runtimeDir_.empty()) std::filesystem::remove_all(runtimeDir_, error);
    if (!swayDir_.empty()) std::filesystem::remove_all(swayDir_, error);
    runtimeDir_.clear();
    swayDir_.clear();
    for (const char* name : {"WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "XDG_CONFIG_HOME"})
        ::unsetenv(name);
}

} // namespace lumivane::portaltest
