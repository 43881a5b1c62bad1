#include "testing/MutterSession.h"
#include "testing/TempHome.h"
#include "testing/TiedChild.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace lumivane::testkit {
namespace {

constexpr auto kStartLimit = std::chrono::seconds(60);
constexpr char kScreenCastName[] = "org.gnome.Mutter.ScreenCast";
constexpr char kRemoteDesktopName[] = "org.gnome.Mutter.RemoteDesktop";
constexpr char kDisplayConfigName[] = "org.gnome.Mutter.DisplayConfig";
constexpr char kBusConnectionName[] = "lumivane-mutter-session";

// Waits for `name` to appear in `folder` (told by inotify), at most `limit`.
bool fileAppears(const std::filesystem::path& folder, const std::string& name,
                 std::chrono::milliseconds limit) {
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch < 0) return false;
    ::inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool found = std::filesystem::exists(folder / name);
    while (!found) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{watch, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char events[4096];
        while (::read(watch, events, sizeof events) > 0) {
        }
        found = std::filesystem::exists(folder / name);
    }
    ::close(watch);
    return found;
}

} // namespace

MutterSession::~MutterSession() {
    stop();
}

pid_t MutterSession::spawn(const std::vector<std::string>& argv, const std::string& log, int handedOver) {
    const std::string logPath = (runtimeDir_ / log).string();
    std::string reason;
    const pid_t pid = spawnTied(argv, reason, [&logPath, handedOver] {
        const int out = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (out >= 0) {
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
        }
        return handedOver < 0 || ::fcntl(handedOver, F_SETFD, 0) == 0;
    });
    if (pid < 0) std::ofstream(logPath) << reason << "\n";
    return pid;
}

bool MutterSession::start(std::string& reason, const std::vector<MonitorSize>& monitors) {
    runtimeDir_ = makeTempFolder("lumivane-mutter-");
    if (runtimeDir_.empty()) {
        reason = "cannot make a runtime folder";
        return false;
    }
    ::setenv("XDG_RUNTIME_DIR", runtimeDir_.c_str(), 1);
    // The compositor's settings stay in memory, or in the runtime folder when one is set: nothing
    // is written to the test's home.
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    if (logicalLayout_) {
        const auto settings = runtimeDir_ / "config" / "glib-2.0" / "settings";
        std::filesystem::create_directories(settings);
        std::ofstream(settings / "keyfile") << "[org/gnome/mutter]\n"
                                               "experimental-features=['scale-monitor-framebuffer']\n";
        ::setenv("GSETTINGS_BACKEND", "keyfile", 1);
        ::setenv("XDG_CONFIG_HOME", (runtimeDir_ / "config").c_str(), 1);
    }
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("DISPLAY");

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        reason = "no pipe";
        return false;
    }
    // The daemon writes its address on the pipe's write end, which only its own exec keeps: a child
    // another thread starts meanwhile would hold the pipe open past the daemon's end.
    const int writeEnd = pipeFds[1];
    const std::string socket = (runtimeDir_ / "bus").string();
    std::string configuration = "--session";
    if (!withheld_.empty()) {
        // The session bus's own rules, and one more that no one may own the withheld name.
        const auto file = runtimeDir_ / "bus.conf";
        std::ofstream(file)
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <include>/usr/share/dbus-1/session.conf</include>\n"
               "  <policy context=\"mandatory\"><deny own=\""
            << withheld_ << "\"/></policy>\n</busconfig>\n";
        configuration = "--config-file=" + file.string();
    }
    const pid_t bus = spawn({"dbus-daemon", configuration, "--address=unix:path=" + socket, "--nofork",
                             "--nopidfile", "--print-address=" + std::to_string(writeEnd)},
                            "dbus.log", writeEnd);
    ::close(writeEnd);
    if (bus > 0) children_.push_back(bus);
    busAddress_ = readLine(pipeFds[0], std::chrono::seconds(15));
    ::close(pipeFds[0]);
    if (bus <= 0 || busAddress_.empty()) {
        reason = "the private session bus did not start";
        stop();
        return false;
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", busAddress_.c_str(), 1);

    pipeWire_ = spawn({"pipewire"}, "pipewire.log");
    children_.push_back(pipeWire_);
    // The session manager gives up when PipeWire is not there yet: it starts once PipeWire listens.
    if (!fileAppears(runtimeDir_, "pipewire-0", kStartLimit)) {
        reason = "PipeWire did not start";
        stop();
        return false;
    }
    children_.push_back(spawn({"wireplumber"}, "wireplumber.log"));
    std::vector<std::string> compositor{"mutter", "--headless", "--wayland", "--no-x11"};
    for (const auto& monitor : monitors) {
        compositor.push_back("--virtual-monitor");
        compositor.push_back(std::to_string(monitor.width) + "x" + std::to_string(monitor.height));
    }
    compositor_ = spawn(compositor, "mutter.log");
    children_.push_back(compositor_);

    auto connection = QDBusConnection::connectToBus(QString::fromStdString(busAddress_), kBusConnectionName);
    // All of the compositor's names but the withheld one: it claims the screen cast first, and a
    // session that starts in between finds no remote desktop to link to.
    QStringList names;
    for (const char* name : {kDisplayConfigName, kScreenCastName, kRemoteDesktopName})
        if (name != withheld_) names.push_back(name);
    const auto allOffered = [&] {
        return connection.isConnected() && std::all_of(names.begin(), names.end(), [&](const QString& name) {
                   return connection.interface()->isServiceRegistered(name).value();
               });
    };
    bool up = false;
    {
        QEventLoop loop;
        QDBusServiceWatcher watcher;
        watcher.setConnection(connection);
        watcher.setWatchMode(QDBusServiceWatcher::WatchForRegistration);
        watcher.setWatchedServices(names);
        QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &loop, [&] {
            up = allOffered();
            if (up) loop.quit();
        });
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(kStartLimit);
        up = allOffered();
        if (!up && connection.isConnected()) loop.exec();
    }
    QDBusConnection::disconnectFromBus(kBusConnectionName);
    if (!up) {
        reason =
            "mutter did not offer " + names.join(", ").toStdString() + " within a minute: " + lastWords();
        stop();
        return false;
    }
    return true;
}

std::string MutterSession::lastWords() const {
    std::ifstream log(runtimeDir_ / "mutter.log");
    std::stringstream text;
    text << log.rdbuf();
    auto words = text.str();
    return words.size() > 2000 ? words.substr(words.size() - 2000) : words;
}

void MutterSession::stop() {
    // A child that ignores SIGTERM for five seconds is killed.
    for (auto it = children_.rbegin(); it != children_.rend(); ++it)
        endChild(*it, std::chrono::seconds(5));
    children_.clear();
    compositor_ = -1;
    pipeWire_ = -1;
    if (!runtimeDir_.empty()) {
        std::error_code error;

        std::filesystem::remove_all(runtimeDir_, error);
        runtimeDir_.clear();
    }
}

} // namespace lumivane::testkit
