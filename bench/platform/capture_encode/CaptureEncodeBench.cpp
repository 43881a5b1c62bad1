// Capture of a moving X screen (Xvfb) -> conversion -> H.264 encoding, with the project's capture
// and encoder stand-ins, beside the same screen captured and encoded by the ffmpeg command line
// (x11grab, libx264 ultrafast, zero latency), at 1920x1080, 2560x1440, 3840x2160 and 5120x2880.
// Prints per chain the frames per second and how many of them showed a new drawing (a chain that
// falls behind grabs the same screen again and again), the time from drawing a frame to having it
// encoded (median and 95th percentile, read from a time code drawn into the screen), the CPU time
// per frame, and the ratios. CPU figures leave out the X server, which does the grabbing's copy
// for both chains. The goal: ahead of ffmpeg at every size, 60 fps up to 3840x2160, at least
// 45 fps at 5120x2880, median latency at most 0.7 of ffmpeg's, CPU per frame no higher.
// Beside them, per size, what the real-time encoder probe measured for H.264 and HEVC and whether
// it counts each as keeping 60 fps (the codec decision's answer).
//
// With --source pipewire (or both), the same chain reads a virtual monitor of a headless GNOME
// compositor over PipeWire, painted the same way by a Wayland client full screen on it, and prints
// its figures beside the X chain's (both, taking turns: run under taskset). The compositor's CPU
// is left out as the X server's is. Needs mutter, pipewire and wireplumber.
//
// --only readers compares, on that compositor, the pictures a minimal PipeWire consumer of the node
// gets with those the project's capture alone hands on (no encoder).
//
//   bench_capture_encode [--seconds N] [--in-flight N] [--size WxH]... [--only
//   own|ffmpeg|encoder|probe|readers]
//                        [--source x11|pipewire|both] [--pointer drawn|metadata]
#include "MinimalPipeWireConsumer.h"
#include "ScreenAnimator.h"
#include "TimeCodeDecoder.h"
#include "VirtualMonitorSource.h"
#include "WaylandPainter.h"

#include "platform/Clock.h"
#include "platform/RealtimeEncoderProbe.h"
#include "platform/linux/LibavVideoEncoderFactory.h"
#include "platform/linux/LinuxBackends.h"
#include "platform/linux/XcbScreenCapture.h"
#include "testing/ProbeRuns.h"
#include "testing/XvfbServer.h"

#include <QCoreApplication>

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/frame.h>
}

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace lumivane;
using namespace lumivane::bench;

namespace {

constexpr double kWarmupSeconds = 1.0;

struct Size {
    int width, height;
    int64_t bitRate; // the stream presets' rate at this size and 60 fps
};

struct Figures {
    int frames = 0; // encoded after the warm-up
    double fps = 0;
    double medianMs = 0, p95Ms = 0;
    int timed = 0;    // frames whose time code read back
    int distinct = 0; // of those, frames showing a new drawing
    double newFps = 0;
    double cpuMsPerFrame = 0;
};

// Where the own chain reads its pictures: makes and starts its capture stream, and waits until the
// screen shows the painting.
struct ChainSource {
    std::function<std::unique_ptr<ScreenCaptureStream>(const ScreenCaptureConfiguration&, ScreenCaptureOutput,
                                                       std::string&)>
        makeStream;
    std::function<bool()> ready = [] { return true; };
    // CPU time of a painter inside this process, left out of the chain's figure.
    std::function<double()> painterCpuSeconds = [] { return 0.0; };
};

int64_t nowMicros() {
    return Clock::system().uptime().count() / 1000;
}

double processCpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void summarise(Figures& figures, const std::vector<TimedPicture>& pictures, int64_t measureFrom) {
    for (const auto& picture : pictures)
        if (picture.outMicros >= measureFrom) ++figures.frames;
    // Over the window from the end of the warm-up to the last picture, so a burst of pictures that
    // were waiting inside a chain does not count as speed.
    if (figures.frames > 0) {
        int64_t last = measureFrom;
        for (const auto& picture : pictures)
            last = std::max(last, picture.outMicros);
        figures.fps = figures.frames * 1e6 / double(std::max<int64_t>(1, last - measureFrom));
    }
    // Only the frames after the warm-up.
    size_t firstMeasured = pictures.size();
    for (size_t i = 0; i < pictures.size(); ++i)
        if (pictures[i].outMicros >= measureFrom) {
            firstMeasured = i;
            break;
        }
    std::vector<double> latencies;
    uint64_t lastCode = 0;
    for (const auto& reading : readTimeCodes(pictures)) {
        if (reading.index < firstMeasured) continue;
        latencies.push_back(reading.drawnToEncodedMs);
        // A grab of a screen that did not change since the last one shows the same time code.
        if (reading.drawnMicros != lastCode) ++figures.distinct;
        lastCode = reading.drawnMicros;
    }
    figures.timed = int(latencies.size());
    if (figures.fps > 0) figures.newFps = figures.fps * figures.distinct / std::max(1, figures.frames);
    if (!latencies.empty()) {
        std::sort(latencies.begin(), latencies.end());
        figures.medianMs = latencies[latencies.size() / 2];
        figures.p95Ms = latencies[std::min(latencies.size() - 1, latencies.size() * 95 / 100)];
    }
}

void appendAnnexB(std::vector<uint8_t>& out, std::span<const uint8_t> unit) {
    out.insert(out.end(), {0, 0, 0, 1});
    out.insert(out.end(), unit.begin(), unit.end());
}

// The receiver draws the pointer (metadata beside the pictures) unless --pointer drawn.
bool gShowsCursor = false;

Figures runOwnChain(const ChainSource& source, const Size& size, double seconds, int inFlightLimit,
                    std::string& error) {
    LibavVideoEncoderFactory factory;
    VideoEncoderSettings settings;
    settings.width = size.width;
    settings.height = size.height;
    settings.framesPerSecond = 60;
    settings.averageBitRate = size.bitRate;
    settings.maxKeyFrameInterval = 60;

    std::mutex mutex;
    std::vector<EncodedVideoFrame> encoded;
    std::atomic<int> inFlight{0};
    std::atomic<long> dropped{0};
    const double cpuBefore = processCpuSeconds(RUSAGE_SELF), painterBefore = source.painterCpuSeconds();
    auto encoder = factory.makeEncoder(
        settings,
        [&](VideoEncoderOutput output) {
            --inFlight;
            if (!output.frame) return;
            std::lock_guard lock(mutex);
            encoded.push_back(std::move(*output.frame));
        },
        error);
    if (!encoder) return {};

    ScreenCaptureConfiguration configuration;
    configuration.width = size.width;
    configuration.height = size.height;
    configuration.pixelFormat = encoder->inputFormat();
    configuration.showsCursor = gShowsCursor;
    configuration.minimumFrameInterval = std::chrono::nanoseconds(1'000'000'000 / 60);
    // Pictures go back to the capture once the encoder has read them: with as many pictures as
    // frames allowed in the encoder, the capture skips a tick instead of grabbing and converting a
    // frame that the budget would drop.
    configuration.queueDepth = inFlightLimit;
    ScreenCaptureOutput output;
    // The pipeline's budget: a frame goes to the encoder only while fewer than the limit are in it.
    output.onFrame = [&](CaptureFrameStatus status, const VideoFrame& frame) {
        if (status != CaptureFrameStatus::complete) return;
        if (inFlight.load() >= inFlightLimit) {
            ++dropped;
            return;
        }
        ++inFlight;
        if (encoder->encode(frame) != VideoEncodeResult::accepted) {
            --inFlight;
            ++dropped; // turned away by the busy encoder
        }
    };
    auto stream = source.makeStream(configuration, output, error);
    if (!stream) return {};
    if (!source.ready()) {
        error = "the painting did not show on the captured screen";
        stream->stop();
        return {};
    }
    const int64_t measureFrom = nowMicros() + int64_t(kWarmupSeconds * 1e6);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds + kWarmupSeconds));
    stream->stop();
    encoder->stop();
    const double cpu =
        processCpuSeconds(RUSAGE_SELF) - cpuBefore - (source.painterCpuSeconds() - painterBefore);

    std::vector<TimedPicture> pictures;
    for (const auto& frame : encoded) {
        TimedPicture picture;
        picture.outMicros = frame.outputTime.count() / 1000;
        if (frame.keyFrame)
            for (const auto& set : encoder->parameterSets().units)
                appendAnnexB(picture.annexB, set);
        for (const auto& unit : frame.units)
            appendAnnexB(picture.annexB, frame.unit(unit));
        pictures.push_back(std::move(picture));
    }
    Figures figures;
    summarise(figures, pictures, measureFrom);
    figures.cpuMsPerFrame = encoded.empty() ? 0 : cpu * 1000 / double(encoded.size());
    std::printf("    own chain: %s, %zu frames encoded, %ld dropped by the in-flight limit, %lld ticks idle, "
                "%lld skipped\n",
                encoder->name().c_str(), encoded.size(), dropped.load(), (long long)stream->counters().idle,
                (long long)stream->counters().skippedQueueFull);
    return figures;
}

// Splits an Annex B stream at its access-unit delimiters; each picture is out when its last byte
// arrived.
std::vector<TimedPicture> splitAtDelimiters(const std::vector<uint8_t>& bytes,
                                            const std::vector<std::pair<size_t, int64_t>>& arrivals) {
    std::vector<size_t> starts;
    for (size_t i = 0; i + 4 < bytes.size(); ++i)
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && (bytes[i + 3] & 0x1F) == 9)
            starts.push_back(i);
    std::vector<TimedPicture> pictures;
    for (size_t k = 0; k < starts.size(); ++k) {
        const size_t begin = starts[k], end = k + 1 < starts.size() ? starts[k + 1] : bytes.size();
        TimedPicture picture;
        picture.annexB.assign(bytes.begin() + ptrdiff_t(begin), bytes.begin() + ptrdiff_t(end));
        // The chunk that held the picture's last byte.
        auto chunk =
            std::lower_bound(arrivals.begin(), arrivals.end(), end,
                             [](const auto& arrival, size_t offset) { return arrival.first < offset; });
        picture.outMicros = chunk == arrivals.end() ? arrivals.back().second : chunk->second;
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

Figures runFfmpeg(const std::string& display, const Size& size, double seconds, std::string& error) {
    const std::string videoSize = std::to_string(size.width) + "x" + std::to_string(size.height);
    std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-nostats", "-loglevel", "error", "-f",
                                     "x11grab", "-framerate", "60", "-video_size", videoSize, "-draw_mouse",
                                     "0", "-i", display, "-t", std::to_string(seconds + kWarmupSeconds),
                                     "-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency",
                                     "-b:v", std::to_string(size.bitRate), "-g", "60",
                                     // Delimiters only mark where each picture starts in the pipe.
                                     "-x264-params", "aud=1", "-f", "h264", "pipe:1"};
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        error = "no pipe";
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    pid_t pid = -1;
    const int64_t started = nowMicros();
    const int rc = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (rc != 0) {
        close(pipeFds[0]);
        error = "cannot start ffmpeg";
        return {};
    }
    std::vector<uint8_t> bytes;
    std::vector<std::pair<size_t, int64_t>> arrivals; // end offset of each chunk, its arrival
    std::vector<uint8_t> chunk(1 << 20);
    for (;;) {
        const ssize_t n = read(pipeFds[0], chunk.data(), chunk.size());
        if (n <= 0) break;
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
        arrivals.emplace_back(bytes.size(), nowMicros());
    }
    close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (arrivals.empty()) {
        error = "ffmpeg produced nothing";
        return {};
    }
    auto pictures = splitAtDelimiters(bytes, arrivals);
    Figures figures;
    // ffmpeg's clock starts with its process: its warm-up counts from the spawn.
    summarise(figures, pictures, started + int64_t(kWarmupSeconds * 1e6));
    figures.cpuMsPerFrame = pictures.empty() ? 0 : cpu * 1000 / double(pictures.size());
    std::printf("    ffmpeg: %zu frames encoded\n", pictures.size());
    return figures;
}

// The encoder alone on ready pictures, fed as fast as it takes them: the ceiling of the chain.
double encoderOnlyFps(const Size& size, double seconds) {
    LibavVideoEncoderFactory factory;
    VideoEncoderSettings settings;
    settings.width = size.width;
    settings.height = size.height;
    settings.averageBitRate = size.bitRate;
    std::mutex mutex;
    std::condition_variable changed;
    int inFlight = 0, done = 0;
    std::string error;
    auto encoder = factory.makeEncoder(
        settings,
        [&](VideoEncoderOutput) {
            std::lock_guard lock(mutex);
            --inFlight;
            ++done;
            changed.notify_all();
        },
        error);
    if (!encoder) return 0;
    // A few different pictures, so that every frame has changes to encode.
    std::vector<VideoFrame> frames(4);
    for (size_t i = 0; i < frames.size(); ++i) {
        frames[i].picture = makeVideoPicture(size.width, size.height, encoder->inputFormat());
        for (int row = 0; row < size.height; ++row)
            for (int column = 0; column < size.width; ++column)
                frames[i]
                    .picture->data[0][size_t(row) * size_t(frames[i].picture->linesize[0]) + size_t(column)] =
                    uint8_t((column + row * 3) / 4 + int(i) * 40 + (row / 64 + column / 64) % 2 * 60);
        std::memset(frames[i].picture->data[1], 128,
                    size_t(frames[i].picture->linesize[1]) * size_t(size.height / 2));
    }
    const int64_t start = nowMicros(), end = start + int64_t(seconds * 1e6);
    for (size_t n = 0; nowMicros() < end; ++n) {
        std::unique_lock lock(mutex);
        // The encoder takes one frame at a time.
        changed.wait(lock, [&] { return inFlight < 1; });
        ++inFlight;
        lock.unlock();
        if (encoder->encode(frames[n % frames.size()]) != VideoEncodeResult::accepted) {
            lock.lock();
            --inFlight;
        }
    }
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return inFlight == 0; });
    return done * 1e6 / double(nowMicros() - start);
}

// The probe's own short runs at the size, in a store of the run's own.
void printProbe(const Size& size) {
    RealtimeEncoderProbe::Options options;
    options.store = std::filesystem::temp_directory_path() /
                    ("lumivane-bench-probe-" + std::to_string(::getpid())) / "encoder-rates.json";
    RealtimeEncoderProbe probe(options);
    std::string line;
    for (auto codec : {VideoCodec::h264, VideoCodec::hevc}) {
        probe.figures(codec, size.width, size.height);
        testkit::probeRunsEnd(probe, {codec}, size.width, size.height);
        const auto figures = probe.figures(codec, size.width, size.height);
        char part[160];
        if (figures.encoder.empty())
            std::snprintf(part, sizeof part, "%s none", videoCodecName(codec));
        else if (figures.hardware)
            std::snprintf(part, sizeof part, "%s hardware", figures.encoder.c_str());
        else
            std::snprintf(part, sizeof part, "%s %.1f fps", figures.encoder.c_str(),
                          figures.measuredRate.value_or(0));
        line += std::string(line.empty() ? "" : ", ") + part + " (real time at 60: " +
                (probe.canEncodeInRealTime(codec, size.width, size.height, 60) ? "yes" : "no") + ")";
    }
    std::printf("  probe    %s\n", line.c_str());
    std::error_code ec;
    std::filesystem::remove_all(options.store->parent_path(), ec);
}

void printFigures(const char* label, const Figures& f) {
    std::printf("  %-8s %6.1f fps (%d of %d frames new)   latency median %6.1f ms  p95 %6.1f ms   CPU %6.1f "
                "ms/frame\n",
                label, f.fps, f.distinct, f.timed, f.medianMs, f.p95Ms, f.cpuMsPerFrame);
}

double ratio(double a, double b) {
    return b > 0 ? a / b : 0;
}

// Each figure of `a` as a multiple of `b`'s.
void printRatios(const char* label, const Figures& a, const Figures& b) {
    std::printf(
        "  %-8s %5.2f x fps, %5.2f x new     median latency %5.2f x    p95 %5.2f x       CPU per frame "
        "%5.2f x\n",
        label, ratio(a.fps, b.fps), ratio(a.newFps, b.newFps), ratio(a.medianMs, b.medianMs),
        ratio(a.p95Ms, b.p95Ms), ratio(a.cpuMsPerFrame, b.cpuMsPerFrame));
}

std::string loadAverage() {
    double load[3] = {};
    if (getloadavg(load, 3) != 3) return "?";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
    return text;
}

// The own chain on a headless compositor's virtual monitor, read over PipeWire.
Figures runPipeWireChain(const Size& size, double seconds, int inFlight, std::string& error) {
    VirtualMonitorSource monitor;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    if (!monitor.start(self, {"--wayland-painter", "added"}, error)) return {};
    ChainSource source;
    source.makeStream = [&](const ScreenCaptureConfiguration& configuration, ScreenCaptureOutput output,
                            std::string& failure) {
        return monitor.makeStream(configuration, std::move(output), failure);
    };
    source.ready = [&] { return monitor.ready(60); };
    return runOwnChain(source, size, seconds, inFlight, error);
}

// Pictures per second and CPU per picture of a reader alone, counted once the painting shows and
// the warm-up is over.
void printReader(const char* label, const std::function<int64_t()>& pictures,
                 const std::function<int64_t()>& withoutPicture, double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(kWarmupSeconds));
    const int64_t before = pictures(), emptyBefore = withoutPicture();
    const double cpuBefore = processCpuSeconds(RUSAGE_SELF);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const int64_t count = pictures() - before, empty = withoutPicture() - emptyBefore;
    const double cpu = processCpuSeconds(RUSAGE_SELF) - cpuBefore;
    std::printf("  %-8s %6.1f pictures/s, %6.1f buffers/s without one   CPU %6.2f ms/picture\n", label,
                double(count) / seconds, double(empty) / seconds, count ? cpu * 1000 / double(count) : 0.0);
}

// The compositor's pictures read by a minimal consumer, then by the project's capture without an
// encoder after it: what the capture itself costs in pictures.
void runPipeWireReaders(const Size& size, double seconds, std::string& error) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    {
        VirtualMonitorSource monitor;
        MinimalPipeWireConsumer consumer;
        if (!monitor.start(self, {"--wayland-painter", "added"}, error)) return;
        const auto node = monitor.makeNode(gShowsCursor, error);
        if (!node || !consumer.start(*node, size.width, size.height, error)) return;
        if (!monitor.ready(60)) {
            error = "the painting did not show on the captured screen";
            return;
        }
        printReader(
            "minimal", [&] { return consumer.pictures(); }, [&] { return consumer.withoutPicture(); },
            seconds);
    }
    VirtualMonitorSource monitor;
    if (!monitor.start(self, {"--wayland-painter", "added"}, error)) return;
    ScreenCaptureConfiguration configuration;
    configuration.width = size.width;
    configuration.height = size.height;
    configuration.showsCursor = gShowsCursor;
    configuration.minimumFrameInterval = std::chrono::nanoseconds(1'000'000'000 / 60);
    std::atomic<int64_t> frames{0};
    ScreenCaptureOutput output;
    output.onFrame = [&](CaptureFrameStatus status, const VideoFrame&) {
        if (status == CaptureFrameStatus::complete) ++frames;
    };
    auto stream = monitor.makeStream(configuration, output, error);
    if (!stream) return;
    if (!monitor.ready(60)) {
        error = "the painting did not show on the captured screen";
        stream->stop();
        return;
    }
    printReader(
        "capture", [&] { return frames.load(); }, [&] { return stream->counters().idle; }, seconds);
    stream->stop();
}

} // namespace

int main(int argc, char** argv) {
    installLinuxBackends();
    if (argc == 3 && !std::strcmp(argv[1], "--wayland-painter"))
        return runWaylandPainter(
            argc, argv, !std::strcmp(argv[2], "main") ? PainterMonitor::main : PainterMonitor::added);
    QCoreApplication app(argc, argv); // the compositor's bus, for the PipeWire source
    double seconds = 5;
    int inFlight = 2;
    std::vector<Size> sizes;
    std::string only, source = "x11";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--only"))
            only = argv[i + 1];
        else if (!std::strcmp(argv[i], "--source"))
            source = argv[i + 1];
        else if (!std::strcmp(argv[i], "--pointer"))
            gShowsCursor = !std::strcmp(argv[i + 1], "drawn");
        else if (!std::strcmp(argv[i], "--in-flight"))
            inFlight = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--size")) {
            Size size{};
            if (std::sscanf(argv[i + 1], "%dx%d", &size.width, &size.height) == 2) sizes.push_back(size);
        }
    }
    const std::vector<Size> presets = {{1920, 1080, 30'000'000},
                                       {2560, 1440, 52'000'000},
                                       {3840, 2160, 105'000'000},
                                       {5120, 2880, 150'000'000}};
    if (sizes.empty()) sizes = presets;
    for (auto& size : sizes) {
        size.bitRate = presets.back().bitRate;
        for (const auto& preset : presets)
            if (preset.width == size.width) size.bitRate = preset.bitRate;
    }
    std::printf("capture -> convert -> encode, %u cores, %.0f s per chain after %.0f s warm-up, load %s\n",
                std::thread::hardware_concurrency(), seconds, kWarmupSeconds, loadAverage().c_str());
    int failures = 0;
    if (only == "probe") {
        for (const auto& size : sizes) {
            std::printf("%dx%d\n", size.width, size.height);
            printProbe(size);
        }
        return 0;
    }
    if (only == "encoder") {
        for (const auto& size : sizes)
            std::printf("%dx%d: libx264 alone %.1f fps\n", size.width, size.height,
                        encoderOnlyFps(size, seconds));
        return 0;
    }
    if (only == "readers") {
        for (const auto& size : sizes) {
            std::printf("%dx%d, pointer %s\n", size.width, size.height,
                        gShowsCursor ? "drawn" : "as metadata");
            std::string error;
            runPipeWireReaders(size, seconds, error);
            if (!error.empty()) {
                std::printf("  failed: %s\n", error.c_str());
                ++failures;
            }
        }
        return failures ? 1 : 0;
    }
    const bool x11 = source != "pipewire", pipewire = source != "x11";
    for (const auto& size : sizes) {
        std::printf("%dx%d at %.0f Mbit/s\n", size.width, size.height, double(size.bitRate) / 1e6);
        std::string error;
        Figures own, ffmpeg;
        if (x11) {
            testkit::XvfbServer server;
            ScreenAnimator animator;
            if (!server.start(size.width, size.height)) {
                error = "Xvfb did not start";
            } else if (!animator.start(server.display(), size.width, size.height)) {
                error = "cannot draw on " + server.display();
            } else {
                // Before the chains, so neither runs beside it.
                printProbe(size);
                ChainSource screen;
                screen.makeStream = [&](const ScreenCaptureConfiguration& configuration,
                                        ScreenCaptureOutput output,
                                        std::string& failure) -> std::unique_ptr<ScreenCaptureStream> {
                    auto configured = configuration;
                    configured.display = server.display();
                    auto stream = std::make_unique<XcbScreenCaptureStream>(configured, std::move(output));
                    if (!stream->start(failure)) return nullptr;
                    return stream;
                };
                screen.painterCpuSeconds = [&] { return animator.cpuSeconds(); };
                if (only != "ffmpeg") own = runOwnChain(screen, size, seconds, inFlight, error);
                if (only != "own") ffmpeg = runFfmpeg(server.display(), size, seconds, error);
                animator.stop();
            }
            if (!error.empty()) {
                std::printf("  failed: %s\n", error.c_str());
                ++failures;
                error.clear();
            }
            printFigures("own", own);
            printFigures("ffmpeg", ffmpeg);
            printRatios("ratio", own, ffmpeg);
        }
        if (pipewire) {
            const Figures wayland = runPipeWireChain(size, seconds, inFlight, error);
            if (!error.empty()) {
                std::printf("  failed: %s\n", error.c_str());
                ++failures;
            }
            printFigures("pipewire", wayland);
            if (x11) printRatios("to X", wayland, own);
        }
    }
    std::printf("load at the end %s\n", loadAverage().c_str());
    return failures ? 1 : 0;
}
