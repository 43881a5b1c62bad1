// How long the built program takes to answer on the session bus, with 1 and with many stored
// sessions: each run has a fresh home with a settings file holding N sessions, its own message bus
// and the offscreen Qt platform, and is timed from the program's start to its first `ReadStatus`
// answer. The target: 256 sessions start within 1.5 × the time of one.
//
//   bench_start_with_sessions [--runs R] [--sessions N ...] [--program PATH] [--keep]
// (--keep leaves each run's home in /tmp, with the program's output and log.)
#include "platform/UserDefaultsStores.h"
#include "platform/linux/LinuxBackends.h"
#include "service/PersistedSession.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace lumivane;
using Clock = std::chrono::steady_clock;

std::vector<PersistedSession> sessions(int count) {
    std::vector<PersistedSession> records;
    for (int i = 0; i < count; ++i) {
        PersistedSession r;
        r.transportKind = i % 2 ? "networkLink" : "thunderboltBridge";
        r.receiverIP = "192.168." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
        r.selectedReceiverID = "receiver:R" + std::to_string(i);
        r.capturePreset = "standard1080p";
        r.captureSource = "extendedDesktop";
        r.inputGestureMode = "native";
        r.volume = 0.5;
        r.inputControlRole = "off";
        r.inputBindings = std::vector<KGInputBinding>{};
        r.matchRenderToStream = false;
        r.codecPreference = "automatic";
        records.push_back(r);
    }
    return records;
}

// A home as a person's with `count` sessions kept: the settings file written by the store itself.
void makeHome(const std::filesystem::path& home, int count) {
    std::filesystem::create_directories(home / "runtime");
    std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
    FileUserDefaults defaults(home / ".config" / "Lumivane" / "defaults.json");
    defaults.setString("qv.kgdisplaysender.language", "english");
    // Marks a home this version has started in before: its one-off repairs are done.
    defaults.setBool("qv.kgdisplaysender.audioPreferenceRepaired.v2", true);
    defaults.setBool("qel.networkLinkReset.1.1", true);
    defaults.setData(PersistedSession::kDefaultsKey, PersistedSession::encodeList(sessions(count)));
}

// A session bus that starts no services of its own (no portals mounting folders in the home):
// the system's session configuration without its service folders, on a socket in `folder`.
struct Bus {
    QProcess daemon;
    QString address;
    explicit Bus(const std::filesystem::path& folder) {
        std::ifstream in("/usr/share/dbus-1/session.conf");
        std::string config((std::istreambuf_iterator<char>(in)), {});
        const auto cut = [&](const std::string& from, const std::string& to) {
            if (auto at = config.find(from); at != std::string::npos) config.replace(at, from.size(), to);
        };
        cut("<standard_session_servicedirs />", "");
        cut("unix:tmpdir=/tmp", "unix:path=" + (folder / "bus").string());
        const auto file = folder / "bus.conf";
        std::ofstream(file) << config;
        daemon.start("dbus-daemon", {"--config-file=" + QString::fromStdString(file.string()), "--nofork",
                                     "--print-address=1"});
        if (daemon.waitForReadyRead(10000)) address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    ~Bus() {
        daemon.kill();
        daemon.waitForFinished(5000);
    }
};

bool keepHomes = false;

struct Times {
    double onBus = 0;    // the program's name is claimed
    double answered = 0; // its first `ReadStatus` answer (which waits out the first search for receivers)
};

// Seconds from the program's start; absent when it gave no answer in 120 s.
std::optional<Times> timeOneStart(const std::string& program, int count, int run) {
    char pattern[] = "/tmp/lumivane-start-bench-XXXXXX";
    if (!::mkdtemp(pattern)) return std::nullopt;
    const std::filesystem::path home = pattern;
    makeHome(home, count);
    Bus bus(home);
    if (bus.address.isEmpty()) {
        std::fprintf(stderr, "no dbus-daemon\n");
        return std::nullopt;
    }
    const QString name = QString("bench-%1-%2").arg(count).arg(run);
    auto connection = QDBusConnection::connectToBus(bus.address, name);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* key :
         {"DISPLAY", "WAYLAND_DISPLAY", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
        environment.remove(key);
    environment.insert("HOME", QString::fromStdString(home.string()));
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString((home / ".config").string()));
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString((home / "runtime").string()));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.address);
    QProcess sender;
    sender.setProcessEnvironment(environment);
    sender.setStandardOutputFile(QString::fromStdString((home / "out.log").string()));
    sender.setStandardErrorFile(QString::fromStdString((home / "err.log").string()));

    const auto start = Clock::now();
    sender.start(QString::fromStdString(program), {});
    std::optional<Times> times;
    std::optional<double> onBus;
    const auto since = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    while (Clock::now() - start < std::chrono::seconds(120) && sender.state() != QProcess::NotRunning) {
        if (!onBus && connection.interface()->isServiceRegistered("io.lumivane.Sender").value())
            onBus = since();
        if (onBus) {
            auto call = QDBusMessage::createMethodCall("io.lumivane.Sender", "/io/lumivane/Sender",
                                                       "io.lumivane.Sender1", "ReadStatus");
            const auto reply = connection.call(call, QDBus::Block, 2000);
            if (reply.type() == QDBusMessage::ReplyMessage) {
                times = Times{*onBus, since()};
                break;
            }
        }
        QThread::msleep(5);
        sender.waitForFinished(0);
    }
    sender.terminate();
    if (!sender.waitForFinished(10000)) {
        sender.kill();
        sender.waitForFinished(5000);
    }
    QDBusConnection::disconnectFromBus(name);
    if (keepHomes) std::printf("home kept: %s\n", pattern);
    if (!times)
        std::fprintf(stderr, "no answer with %d sessions; the program's output is in %s\n", count, pattern);
    else if (!keepHomes) {
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
    }
    return times;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    installLinuxBackends();
    QCoreApplication app(argc, argv);
    int runs = 3;
    std::vector<int> counts;
    std::string program =
        (std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "lumivane-sender")
            .string();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--sessions" && i + 1 < argc)
            counts.push_back(std::clamp(std::atoi(argv[++i]), 1, int(PersistedSession::kMaxRecords)));
        else if (arg == "--keep")
            keepHomes = true;
        else if (arg == "--program" && i + 1 < argc)
            program = argv[++i];
        else {
            std::fprintf(stderr, "usage: %s [--runs R] [--sessions N ...] [--program PATH] [--keep]\n",
                         argv[0]);
            return 2;
        }
    }
    if (counts.empty()) counts = {1, int(PersistedSession::kMaxRecords)};

    std::vector<double> medians;
    std::vector<double> busMedians;
    for (int count : counts) {
        std::vector<double> answered;
        std::vector<double> onBus;
        for (int run = 0; run < runs; ++run)
            if (auto times = timeOneStart(program, count, run)) {
                answered.push_back(times->answered);
                onBus.push_back(times->onBus);
            }
        if (answered.empty()) return 1;
        medians.push_back(median(answered));
        busMedians.push_back(median(onBus));
        std::printf("%4d sessions: answers after %.3f s (median; runs", count, medians.back());
        for (double t : answered)
            std::printf(" %.3f", t);
        std::printf("), on the bus after %.3f s (runs", busMedians.back());
        for (double t : onBus)
            std::printf(" %.3f", t);
        std::printf(")\n");
        std::fflush(stdout);
    }
    if (medians.size() >= 2)
        std::printf("ratio %d / %d sessions: %.2f (target at most 1.5)\n", counts.back(), counts.front(),
                    medians.back() / medians.front());
    return 0;
}
