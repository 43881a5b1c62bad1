// bench_mirror_latency: paint-to-decoded latency through the real capture path, beside ffmpeg.
//
// For each picture size an Xvfb screen of that size is painted by a helper client (a child
// process) 60 times a second, each drawing ending with the time it was finished written in as a
// capture time code. Ours: the sender demo (a real display session, in its own process) mirrors
// that screen (`--mirror --preset NAME`) to the test receiver in another child, which decodes every
// picture and reads the code back. Theirs, on the same screen in the same run: `ffmpeg -f x11grab`
// → libx264 ultrafast zerolatency → TCP → a decoder child that reads the code the same way. Both
// receivers read the monotonic clock that the painter stamps with.
//
// Per chain: decoded pictures per second (and of them, those showing a newer paint than the
// picture before: a chain that repeats a picture to keep its rate shows nothing new), p50/p90/p99
// paint-to-decoded latency and the sending process's CPU time per decoded picture (the painter and the X
// server are in neither figure) and the time from its start to its first decoded picture; the two chains take
// turns, alone on the same cores (pinned as below), three rounds each; then the medians, each
// as a ratio to ffmpeg's, and the goals: p50 <= 0.7 x ffmpeg's at 1080p and 1440p and <= ffmpeg's above, p99
// <= ffmpeg's, fps >= ffmpeg's at every size and 60 at 1080p and 1440p, in new pictures a second. More
// pictures a second than the preset's rate is a failure, not fps.
//
// With --wayland, each round also mirrors a GNOME compositor's main monitor of the preset's size
// (headless mutter with PipeWire, the sender on its backends) on which a Wayland client paints the
// same way full screen; the X and Wayland chains take turns, each screen up only for its own turn.
// Its goals: p50 <= 1.2 x the X chain's, fps >= the X chain's.
//
// The sending side (the X server, the painter, the sender or ffmpeg) runs on the cores of
// --sender-cpus, the receiving side (reader and decoder) on those of --receiver-cpus, for both
// chains (on eight cores or more 6,7 and 4,5 unless told). --loads 0,2 runs every size quiet, then again with
// stress-ng's 2 processor hogs on the sending side's cores: a person's machine is rarely idle.
//
// Our chain's every sent picture is timed stage by stage (the sender's LUMIVANE_FRAME_STAGES log,
// and from the paint to the notice of the drawing by the receiver's paint time of the picture whose
// last byte arrived as it was written): per size and load a table of each stage's p50 and p99 over
// the measured windows, and the stages' mean in the slowest 1 % of pictures, which names the tail.
// Each receiver also splits its latency into paint to the frame's last byte and from there to the
// decoded picture.
//
// Options: --seconds N (measured, after 2 s of warm-up; default 10), --rounds N (default 3),
// --presets a,b,... (raw values; default the four sizes), --no-ffmpeg, --wayland, --sender-cpus LIST,
// --receiver-cpus LIST, --loads N,M (stress-ng processes; default 0),
// --baseline-demo PATH (another build of the sender demo, measured in every round right after ours,
// to tell a change from the machine's noise).
#include "BenchChild.h"
#include "BenchReceivers.h"
#include "ScreenAnimator.h"
#include "WaylandPainter.h"
#include "testing/MutterSession.h"
#include "testing/XvfbServer.h"

#include "platform/linux/LinuxBackends.h"
#include "support/KGDisplayCapturePreset.h"

#include <QCoreApplication>

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace lumivane;
using namespace std::chrono_literals;
using bench::Child;
using bench::ffmpegLowLatencyH264;
using bench::ffmpegX11Grab;
using P = KGDisplayCapturePreset;

namespace {

constexpr double kWarmUpSeconds = 2;

// Where each side runs (taskset lists); by default, on eight cores or more, 6,7 and 4,5 (cores 0
// and 1 are kept for timing CI); else where the benchmark runs.
std::string senderCpus, receiverCpus;

int64_t monotonicNanos() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The stages of one sent picture, in milliseconds, from the sender's stage log; the first and the
// last also from the receiver's paint time, for the pictures it decoded (else not a number).
constexpr std::array<const char*, 12> kStageNames = {
    "painted > noticed", "noticed > read",   "read > converted", "converted > pipeline", "pipeline > encoder",
    "encoder > started", "encode",           "encoded > sealed", "sealed > written",     "written > arrived",
    "noticed > written", "painted > arrived"};
struct StageTimes {
    std::array<double, kStageNames.size()> ms{};
    bool keyFrame = false;
    double total() const { return std::isnan(ms.back()) ? ms[ms.size() - 2] : ms.back(); }
};

// The pictures of the log read within [from, to] (monotonic nanoseconds) and fully sent; each
// matched to the receiver's picture: frames arrive in the order they were written, each once, so
// the next arrival not before its last byte was written (a picture painted after the drawing was
// noticed is not it).
std::vector<StageTimes> readStages(const std::string& path, const std::string& arrivalsPath, int64_t from,
                                   int64_t to) {
    std::vector<std::pair<int64_t, int64_t>> arrivals; // arrived, painted (nanoseconds)
    {
        std::ifstream file(arrivalsPath);
        unsigned long long painted = 0, arrived = 0;
        while (file >> painted >> arrived)
            arrivals.emplace_back(int64_t(arrived) * 1000, int64_t(painted) * 1000);
        std::sort(arrivals.begin(), arrivals.end());
    }
    std::vector<StageTimes> pictures;
    size_t next = 0;
    std::ifstream file(path);
    std::string line;
    const double none = std::nan("");
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        int64_t t[9] = {};
        for (auto& value : t)
            fields >> value;
        int64_t bytes = 0, key = 0;
        fields >> bytes >> key;
        if (!fields || t[1] < from || t[1] > to || t[8] == 0) continue;
        const auto ms = [](int64_t a, int64_t b) { return double(b - a) / 1e6; };
        // The clocks are one; the receiver stamps its arrival a little after reading.
        while (next < arrivals.size() && arrivals[next].first < t[8] - 500'000)
            ++next;
        std::optional<std::pair<int64_t, int64_t>> match;
        if (next < arrivals.size() && arrivals[next].second <= t[0]) match = arrivals[next++];
        const std::optional<int64_t> painted = match ? std::optional(match->second) : std::nullopt;
        StageTimes picture;
        picture.ms = {painted ? ms(*painted, t[0]) : none,
                      ms(t[0], t[1]),
                      ms(t[1], t[2]),
                      ms(t[2], t[3]),
                      ms(t[3], t[4]),
                      ms(t[4], t[5]),
                      ms(t[5], t[6]),
                      ms(t[6], t[7]),
                      ms(t[7], t[8]),
                      match ? ms(t[8], match->first) : none,
                      ms(t[0], t[8]),
                      match ? ms(match->second, match->first) : none};
        picture.keyFrame = key != 0;
        pictures.push_back(picture);
    }
    return pictures;
}

double percentileOf(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

void printStages(const std::vector<StageTimes>& pictures) {
    if (pictures.empty()) {
        std::printf("  stages   none logged\n");
        return;
    }
    // The slowest 1 % by the whole time from the paint (from the notice where it is not known); how
    // many of them are key frames.
    std::vector<StageTimes> slowest = pictures;
    std::sort(slowest.begin(), slowest.end(),
              [](const StageTimes& a, const StageTimes& b) { return a.total() > b.total(); });
    slowest.resize(std::max<size_t>(1, slowest.size() / 100));
    const auto keys = [](const std::vector<StageTimes>& list) {
        return std::count_if(list.begin(), list.end(), [](const StageTimes& p) { return p.keyFrame; });
    };
    const auto matched = std::count_if(pictures.begin(), pictures.end(),
                                       [](const StageTimes& p) { return !std::isnan(p.ms.front()); });
    std::printf("  stages of %zu sent pictures (%zd matched to the receiver's, %zd key frames; the slowest "
                "1%%: %zu, %zd key frames), ms\n"
                "    %-28s %8s %8s %8s %8s %9s %8s\n",
                pictures.size(), matched, keys(pictures), slowest.size(), keys(slowest), "", "p50", "p99",
                "max", "slow 1%", "key p50", "key p99");
    for (size_t stage = 0; stage < kStageNames.size(); ++stage) {
        std::vector<double> values, keyValues, slowValues;
        for (const auto& p : pictures) {
            if (std::isnan(p.ms[stage])) continue;
            values.push_back(p.ms[stage]);
            if (p.keyFrame) keyValues.push_back(p.ms[stage]);
        }
        for (const auto& p : slowest)
            if (!std::isnan(p.ms[stage])) slowValues.push_back(p.ms[stage]);
        if (values.empty()) continue;
        double slowMean = 0;
        for (double value : slowValues)
            slowMean += value / double(slowValues.size());
        std::printf("    %-28s %8.2f %8.2f %8.2f %8.2f %9.2f %8.2f\n", kStageNames[stage],
                    percentileOf(values, 0.5), percentileOf(values, 0.99),
                    *std::max_element(values.begin(), values.end()), slowMean, percentileOf(keyValues, 0.5),
                    percentileOf(keyValues, 0.99));
    }
}

struct Figures {
    std::string error;
    // fps: decoded pictures a second; newFps: those of them that show a newer paint than the one
    // before (a chain that repeats pictures to keep its rate decodes more than it shows).
    double fps = 0, newFps = 0, p50 = 0, p90 = 0, p99 = 0, cpuMsPerFrame = 0;
    // Paint to the frame's last byte at the receiver, and from there to its decoded picture.
    double arrived50 = 0, arrived99 = 0, decode50 = 0, decode99 = 0;
    // From the chain's start to its first decoded picture (connecting, choosing the codec,
    // opening the encoder).
    double firstPictureMs = 0;
    // The measured window, monotonic nanoseconds.
    int64_t from = 0, to = 0;
};

std::map<std::string, double> fieldsOf(const std::string& line) {
    std::map<std::string, double> fields;
    std::istringstream words(line);
    std::string key;
    double value = 0;
    while (words >> key >> value)
        fields[key] = value;
    return fields;
}

int portFrom(Child& child) {
    const std::string line = child.line();
    return line.rfind("port ", 0) == 0 ? std::atoi(line.c_str() + 5) : 0;
}

// Waits for the first decoded picture, warms up, then measures one window.
Figures measure(Child& receiver, pid_t sender, double seconds) {
    const auto started = std::chrono::steady_clock::now();
    for (;;) {
        receiver.say("report");
        if (fieldsOf(receiver.line())["decoded"] > 0) break;
        if (std::chrono::steady_clock::now() - started > 60s) return {"no picture was decoded within 60 s"};
        std::this_thread::sleep_for(10ms);
    }
    const std::chrono::duration<double, std::milli> untilFirst = std::chrono::steady_clock::now() - started;
    std::this_thread::sleep_for(std::chrono::duration<double>(kWarmUpSeconds));
    receiver.say("mark");
    const int64_t from = monotonicNanos();
    const double cpu0 = bench::cpuSecondsOf(sender);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    receiver.say("report");
    const int64_t to = monotonicNanos();
    const double cpu1 = bench::cpuSecondsOf(sender);
    auto fields = fieldsOf(receiver.line());
    Figures f;
    const double decoded = fields["decoded"];
    if (decoded <= 0) return {"no picture was decoded while measuring"};
    f.fps = decoded / std::max(fields["seconds"], 0.001);
    f.newFps = fields["new"] / std::max(fields["seconds"], 0.001);
    f.p50 = fields["p50"];
    f.p90 = fields["p90"];
    f.p99 = fields["p99"];
    f.arrived50 = fields["arrived50"];
    f.arrived99 = fields["arrived99"];
    f.decode50 = fields["decode50"];
    f.decode99 = fields["decode99"];
    f.cpuMsPerFrame = (cpu1 - cpu0) * 1000.0 / decoded;
    f.firstPictureMs = untilFirst.count();
    f.from = from;
    f.to = to;
    if (f.p50 <= 0) f.error = "no time code was read in the decoded pictures";
    return f;
}

Figures runOurs(const std::string& self, const std::string& demo, P preset, double seconds,
                std::vector<StageTimes>* stages = nullptr) {
    const auto& v = values(preset);
    Child receiver;
    const std::string arrivals = std::string(getenv("HOME")) + "/arrivals.txt";
    std::remove(arrivals.c_str());
    if (!receiver.start(
            {self, "--serve-receiver", std::to_string(v.width), std::to_string(v.height), arrivals}, true,
            false, receiverCpus))
        return {"no receiver process"};
    const int port = portFrom(receiver);
    if (port <= 0) return {"the receiver did not start"};
    // Its streaming time runs from its first picture, before the window: it ends by itself, with its
    // teardown, a little after the window.
    const std::string streamSeconds = std::to_string(int(kWarmUpSeconds + seconds + 3));
    // The sender logs every sent picture's stages when it stops.
    const std::string stageLog = std::string(getenv("HOME")) + "/frame-stages.txt";
    std::remove(stageLog.c_str());
    if (stages) setenv("LUMIVANE_FRAME_STAGES", stageLog.c_str(), 1);
    Child sender;
    const bool senderStarted =
        sender.start({demo, "--receiver", "127.0.0.1:" + std::to_string(port), "--code", "246810", "--mirror",
                      "--preset", std::string(rawValue(preset)), "--seconds", streamSeconds},
                     false, true);
    unsetenv("LUMIVANE_FRAME_STAGES");
    if (!senderStarted) return {"no sender demo process"};
    Figures f = measure(receiver, sender.pid(), seconds);
    sender.stop(f.error.empty() ? 30 : 0);
    receiver.stop();
    if (stages && f.error.empty()) {
        const auto pictures = readStages(stageLog, arrivals, f.from, f.to);
        stages->insert(stages->end(), pictures.begin(), pictures.end());
    }
    return f;
}

Figures runFfmpeg(const std::string& self, P preset, const std::string& display, double seconds) {
    const auto& v = values(preset);
    Child receiver;
    if (!receiver.start({self, "--serve-annexb"}, true, false, receiverCpus)) return {"no receiver process"};
    const int port = portFrom(receiver);
    if (port <= 0) return {"the receiver did not start"};
    Child ffmpeg;
    if (!ffmpeg.start(ffmpegLowLatencyH264(ffmpegX11Grab(display, v.width, v.height), v.averageBitRate, port),
                      false))
        return {"no ffmpeg"};
    Figures f = measure(receiver, ffmpeg.pid(), seconds);
    ::kill(ffmpeg.pid(), SIGTERM);
    ffmpeg.stop();
    receiver.stop();
    return f;
}

// Pictures a second past the preset's rate (beyond the measure's own rounding).
bool overTheRate(const Figures& f, int rate) {
    return f.error.empty() && f.fps > rate * 1.01 + 0.2;
}

void print(const char* chain, const Figures& f, int rate) {
    if (!f.error.empty()) {
        std::printf("  %-8s %s\n", chain, f.error.c_str());
        return;
    }
    std::printf(
        "  %-8s %5.1f fps (%5.1f new)  paint-to-decoded p50 %6.1f ms  p90 %6.1f ms  p99 %6.1f ms  CPU %6.1f "
        "ms/frame  first picture %5.0f ms%s\n"
        "           paint to arrived p50 %6.1f p99 %6.1f ms, arrived to decoded p50 %6.1f p99 %6.1f ms\n",
        chain, f.fps, f.newFps, f.p50, f.p90, f.p99, f.cpuMsPerFrame, f.firstPictureMs,
        overTheRate(f, rate) ? "  OVER THE RATE" : "", f.arrived50, f.arrived99, f.decode50, f.decode99);
}

// Each figure's median over the rounds (the first error when a round failed).
Figures median(std::vector<Figures> rounds) {
    Figures out;
    for (const auto& f : rounds)
        if (!f.error.empty()) return f;
    if (rounds.empty()) return {"no round"};
    auto mid = [&](double Figures::*field) {
        std::vector<double> values;
        for (const auto& f : rounds)
            values.push_back(f.*field);
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    out.fps = mid(&Figures::fps);
    out.newFps = mid(&Figures::newFps);
    out.p50 = mid(&Figures::p50);
    out.p90 = mid(&Figures::p90);
    out.p99 = mid(&Figures::p99);
    out.cpuMsPerFrame = mid(&Figures::cpuMsPerFrame);
    out.firstPictureMs = mid(&Figures::firstPictureMs);
    return out;
}

// p50 at most 0.7 of ffmpeg's up to 1440p, at most ffmpeg's above.
double p50Goal(const KGDisplayCapturePresetValues& v) {
    return v.height > 1440 ? 1.0 : 0.7;
}

double ratio(double a, double b) {
    return b > 0 ? a / b : 0;
}

// The painting helper: paints until its standard input ends.
int paint(const std::string& display, int width, int height) {
    bench::ScreenAnimator animator;
    if (!animator.start(display, width, height)) return 1;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    animator.stop();
    return 0;
}

// One turn of the chains on an X screen of the preset's size, painted while it lasts.
// A second build of the sender, run in every round right after ours, under the same conditions.
struct Baseline {
    std::string demo;
    std::vector<Figures> rounds;
    std::vector<StageTimes> stages;
};

void runXRound(const std::string& self, const std::string& demo, P preset, double seconds, bool withFfmpeg,
               std::vector<Figures>& ours, std::vector<Figures>& theirs, std::vector<StageTimes>& stages,
               Baseline* baseline) {
    const auto& v = values(preset);
    testkit::XvfbServer server;
    Child painter;
    if (!server.start(v.width, v.height)) {
        ours.push_back({"no Xvfb screen at this size"});
    } else if (!painter.start(
                   {self, "--paint", server.display(), std::to_string(v.width), std::to_string(v.height)},
                   false)) {
        ours.push_back({"no painter"});
    } else {
        // The sender mirrors its main display, the one in DISPLAY.
        setenv("DISPLAY", server.display().c_str(), 1);
        ours.push_back(runOurs(self, demo, preset, seconds, &stages));
        if (baseline)
            baseline->rounds.push_back(runOurs(self, baseline->demo, preset, seconds, &baseline->stages));
        if (withFfmpeg) theirs.push_back(runFfmpeg(self, preset, server.display(), seconds));
        unsetenv("DISPLAY");
    }
    print("ours", ours.back(), v.framesPerSecond);
    if (baseline && !baseline->rounds.empty()) print("baseline", baseline->rounds.back(), v.framesPerSecond);
    if (withFfmpeg && !theirs.empty()) print("ffmpeg", theirs.back(), v.framesPerSecond);
}

// One turn of our chain mirroring a headless GNOME compositor's main monitor of the preset's size,
// on which a Wayland client paints full screen.
Figures runWaylandRound(const std::string& self, const std::string& demo, P preset, double seconds) {
    const auto& v = values(preset);
    testkit::MutterSession compositor;
    std::string error;
    if (!compositor.start(error, {{v.width, v.height}})) return {error};
    // The compositor's clients: the painter, then the sender (which then takes its backends).
    setenv("WAYLAND_DISPLAY", "wayland-0", 1);
    setenv("QT_QPA_PLATFORM", "wayland", 1);
    Child painter;
    Figures f;
    if (!painter.start({self, "--paint-wayland"}))
        f = {"no Wayland painter"};
    else if (painter.lineWithin(60).rfind("on ", 0) != 0)
        f = {"the Wayland painter's window did not cover the monitor"};
    else
        f = runOurs(self, demo, preset, seconds);
    unsetenv("QT_QPA_PLATFORM");
    unsetenv("WAYLAND_DISPLAY");
    painter.stop();
    compositor.stop();
    return f;
}

} // namespace

int main(int argc, char** argv) {
    installLinuxBackends();
    signal(SIGPIPE, SIG_IGN);
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "--serve-receiver") == 0)
        return bench::serveTestReceiver(std::atoi(argv[2]), std::atoi(argv[3]),
                                        argc == 5 ? argv[4] : nullptr);
    if (argc > 1 && std::strcmp(argv[1], "--serve-annexb") == 0) return bench::serveAnnexB();
    if (argc == 5 && std::strcmp(argv[1], "--paint") == 0)
        return paint(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if (argc == 2 && std::strcmp(argv[1], "--paint-wayland") == 0)
        return bench::runWaylandPainter(argc, argv, bench::PainterMonitor::main);
    QCoreApplication app(argc, argv); // the compositor's bus, for --wayland

    double seconds = 10;
    int rounds = 3;
    bool withFfmpeg = true, wayland = false;
    std::vector<int> loads{0};
    std::string baselineDemo;
    std::vector<P> presets{P::smooth1080p60, P::smooth1440p60, P::crisp2160p60, P::native5k60Experimental};
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--seconds" && i + 1 < argc) {
            seconds = std::max(1.0, std::atof(argv[++i]));
        } else if (argument == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (argument == "--no-ffmpeg") {
            withFfmpeg = false;
        } else if (argument == "--wayland") {
            wayland = true;
        } else if (argument == "--sender-cpus" && i + 1 < argc) {
            senderCpus = argv[++i];
        } else if (argument == "--receiver-cpus" && i + 1 < argc) {
            receiverCpus = argv[++i];
        } else if (argument == "--baseline-demo" && i + 1 < argc) {
            baselineDemo = argv[++i];
        } else if (argument == "--loads" && i + 1 < argc) {
            loads.clear();
            std::stringstream list(argv[++i]);
            std::string count;
            while (std::getline(list, count, ','))
                loads.push_back(std::max(0, std::atoi(count.c_str())));
            if (loads.empty()) loads.push_back(0);
        } else if (argument == "--presets" && i + 1 < argc) {
            presets.clear();
            std::stringstream list(argv[++i]);
            std::string name;
            while (std::getline(list, name, ','))
                if (auto preset = fromRawValue<P>(name)) presets.push_back(*preset);
        } else {
            std::fprintf(stderr,
                         "usage: %s [--seconds N] [--rounds N] [--presets a,b] [--no-ffmpeg] [--wayland] "
                         "[--sender-cpus LIST] [--receiver-cpus LIST] [--loads N,M] [--baseline-demo PATH]\n",
                         argv[0]);
            return 2;
        }
    }
    if (senderCpus.empty() && receiverCpus.empty() && sysconf(_SC_NPROCESSORS_ONLN) >= 8) {
        senderCpus = "6,7";
        receiverCpus = "4,5";
    }
    // The X server, the painter, the senders and the load start from here and keep to its cores.
    if ((!receiverCpus.empty() && !bench::runOnCores(receiverCpus)) ||
        (!senderCpus.empty() && !bench::runOnCores(senderCpus))) {
        std::fprintf(stderr, "bench_mirror_latency: the cores %s or %s are not usable here\n",
                     senderCpus.c_str(), receiverCpus.c_str());
        return 2;
    }
    const auto self = std::filesystem::read_symlink("/proc/self/exe");
    const auto demo = self.parent_path() / "lumivane-demo";
    if (!std::filesystem::exists(demo)) {
        std::fprintf(stderr, "bench_mirror_latency: %s is missing (build the lumivane-demo target)\n",
                     demo.c_str());
        return 1;
    }
    // The sender keeps its pairing, settings and logs in a home of its own for the run.
    char home[] = "/tmp/lumivane-mirror-bench-XXXXXX";
    if (!::mkdtemp(home)) return 1;
    setenv("HOME", home, 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
        unsetenv(name);

    double load[3] = {};
    getloadavg(load, 3);
    std::printf(
        "bench_mirror_latency: %.0f s measured per chain after %.0f s of warm-up, %d rounds of each chain in "
        "turn; a helper paints the screen with its time at 60 Hz; sending side on cores %s, receiving side "
        "on "
        "%s; load average %.1f\n",
        seconds, kWarmUpSeconds, rounds, senderCpus.c_str(), receiverCpus.c_str(), load[0]);
    bool reached = withFfmpeg || wayland;
    for (int background : loads) {
        // Processor hogs beside the sending side, for both chains alike.
        Child hogs;
        if (background > 0 &&
            !hogs.start({"/usr/bin/stress-ng", "--cpu", std::to_string(background), "--quiet"}, false,
                        true)) {
            std::printf("no stress-ng for the background load\n");
            reached = false;
            continue;
        }
        for (P preset : presets) {
            const auto& v = values(preset);
            getloadavg(load, 3);
            std::printf("%dx%d (%s), %s; machine load average %.1f\n", v.width, v.height,
                        std::string(rawValue(preset)).c_str(),
                        background > 0 ? ("stress-ng --cpu " + std::to_string(background) +
                                          " on the sending side's cores")
                                             .c_str()
                                       : "quiet sending side",
                        load[0]);
            std::vector<StageTimes> stages;
            Baseline baseline{baselineDemo, {}, {}};
            // The chains take turns on the same cores, never side by side.
            std::vector<Figures> ours, theirs, onWayland;
            for (int round = 0; round < rounds; ++round) {
                runXRound(self, demo, preset, seconds, withFfmpeg, ours, theirs, stages,
                          baselineDemo.empty() ? nullptr : &baseline);
                if (!wayland) continue;
                onWayland.push_back(runWaylandRound(self, demo, preset, seconds));
                print("wayland", onWayland.back(), v.framesPerSecond);
            }
            printStages(stages);
            if (!baselineDemo.empty()) {
                const Figures base = median(baseline.rounds), other = median(theirs);
                std::printf("  baseline %s\n", baselineDemo.c_str());
                printStages(baseline.stages);
                std::printf(
                    "  median   baseline %.1f fps (%.1f new) p50 %.1f p99 %.1f ms; to ffmpeg p50 %.2f p99 "
                    "%.2f\n",
                    base.fps, base.newFps, base.p50, base.p99, ratio(base.p50, other.p50),
                    ratio(base.p99, other.p99));
            }
            const Figures own = median(ours), other = median(theirs);
            std::printf("  median   ours %.1f fps (%.1f new) p50 %.1f p99 %.1f ms first picture %.0f ms",
                        own.fps, own.newFps, own.p50, own.p99, own.firstPictureMs);
            if (withFfmpeg)
                std::printf("   ffmpeg %.1f fps (%.1f new) p50 %.1f p99 %.1f ms", other.fps, other.newFps,
                            other.p50, other.p99);
            std::printf("\n");
            if (wayland) {
                const Figures wl = median(onWayland);
                if (!wl.error.empty() || !own.error.empty()) {
                    std::printf("  wayland  %s\n", (wl.error.empty() ? own.error : wl.error).c_str());
                    reached = false;
                } else {
                    const bool here = wl.p50 <= 1.2 * own.p50 && wl.fps >= own.fps - 0.5;
                    std::printf(
                        "  wayland  %.1f fps p50 %.1f p99 %.1f ms; to X: fps %.2f  p50 %.2f (goal <= 1.20)  "
                        "p99 %.2f  CPU per frame %.2f; goals %s\n",
                        wl.fps, wl.p50, wl.p99, ratio(wl.fps, own.fps), ratio(wl.p50, own.p50),
                        ratio(wl.p99, own.p99), ratio(wl.cpuMsPerFrame, own.cpuMsPerFrame),
                        here ? "reached" : "not reached");
                    reached = reached && here;
                }
            }
            // More pictures than the preset's rate is a fault, not speed.
            const bool overRate = std::any_of(ours.begin(), ours.end(), [&](const Figures& f) {
                return overTheRate(f, v.framesPerSecond);
            });
            if (overRate)
                std::printf("  FAILED   the sender sent more pictures than the preset's %d a second\n",
                            v.framesPerSecond);
            if (!withFfmpeg) {
                reached = reached && !overRate;
                continue;
            }
            if (!own.error.empty() || !other.error.empty()) {
                reached = false;
                continue;
            }
            std::printf("  ratio    fps %.2f  new %.2f  p50 %.2f (goal <= %.2f)  p90 %.2f  p99 %.2f (goal <= "
                        "1.00)  CPU per "
                        "frame %.2f\n",
                        ratio(own.fps, other.fps), ratio(own.newFps, other.newFps), ratio(own.p50, other.p50),
                        p50Goal(v), ratio(own.p90, other.p90), ratio(own.p99, other.p99),
                        ratio(own.cpuMsPerFrame, other.cpuMsPerFrame));
            // Rates count the pictures that show a person something new.
            const bool sixty = v.height > 1440 || own.newFps >= v.framesPerSecond - 0.5;
            const bool here = !overRate && own.p50 <= p50Goal(v) * other.p50 && own.p99 <= other.p99 &&
                              own.newFps >= other.newFps - 0.5 && sixty;
            getloadavg(load, 3);
            std::printf("  goals    %s (machine load average %.1f at the end)\n",
                        here ? "reached" : "not reached", load[0]);
            reached = reached && here;
        }
        if (hogs.pid() > 0) ::kill(hogs.pid(), SIGTERM);
        hogs.stop();
    }
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    if (withFfmpeg || wayland) std::printf("every goal reached at every size: %s\n", reached ? "yes" : "no");
    return 0;
}
