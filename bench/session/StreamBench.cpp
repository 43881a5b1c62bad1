// bench_stream: the whole video road on loopback at four presets, beside the ffmpeg command-line
// chain in the same run.
//
// Ours: synthetic capture at the preset's size (the capture time written into every picture) →
// video pipeline → real encoder → secure link over TCP → the test receiver's decoder, in a child
// process. The ffmpeg chain: the same synthetic pictures piped raw into
// `ffmpeg -c:v libx264 -preset ultrafast -tune zerolatency` → TCP → a decoder in a child process.
// For each: frames sent and decoded per second, capture-to-decoded latency (median and p95, read
// from the time blocks in the decoded pictures), sender CPU per frame, and bytes on the wire.
//
// With --source x11 both chains read instead one Xvfb screen at the preset's size that an animator
// keeps moving and stamps with the time of each drawing: ours through the X capture stand-in,
// ffmpeg through x11grab (the chain of the capture benchmark).
//
// Options: --seconds N (measured, after 2 s of warm-up; default 8), --presets a,b,... (raw
// values), --codec h264|hevc (ours; default h264, as the ffmpeg chain), --source synthetic|x11,
// --no-ffmpeg.
#include "BenchChild.h"
#include "BenchReceivers.h"
#include "ReceiverLink.h"
#include "ScreenAnimator.h"
#include "testing/XvfbServer.h"

#include "platform/Keychain.h"
#include "platform/ScreenCapture.h"
#include "platform/linux/LinuxBackends.h"
#include "platform/sim/MemoryKeychain.h"
#include "platform/sim/SyntheticScreenCapture.h"
#include "secure/qel_secure.h"
#include "session/KGDisplayCodecDecision.h"
#include "session/KGVideoStream.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <fcntl.h>
#include <signal.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace lumivane;
using namespace std::chrono_literals;

namespace {

using P = KGDisplayCapturePreset;

using bench::Child;
using bench::cpuSecondsOf;
using bench::cpuSecondsSelf;
using bench::ffmpegLowLatencyH264;
using bench::ffmpegX11Grab;

struct Report {
    double decoded = 0, seconds = 1, p50 = 0, p95 = 0, bytes = 0, violations = 0, errors = 0;
    static Report parse(const std::string& line) {
        Report r;
        std::istringstream words(line);
        std::string key;
        double value = 0;
        std::map<std::string, double> fields;
        while (words >> key >> value)
            fields[key] = value;
        r.decoded = fields["decoded"];
        r.seconds = std::max(fields["seconds"], 0.001);
        r.p50 = fields["p50"];
        r.p95 = fields["p95"];
        r.bytes = fields["bytes"];
        r.violations = fields["violations"];
        r.errors = fields["errors"];
        return r;
    }
};

struct Figures {
    std::string error;
    double sentFps = 0, decodedFps = 0, p50 = 0, p95 = 0, cpuMsPerFrame = 0, mbitPerSecond = 0;
    double cpuSeconds = 0, decodedFrames = 0;
    std::string note;
};

int portFrom(Child& child) {
    const std::string line = child.line();
    if (line.rfind("port ", 0) != 0) return 0;
    return std::atoi(line.c_str() + 5);
}

Figures measure(Child& receiver, double seconds, const std::function<double()>& sentCount,
                const std::function<double()>& cpu) {
    std::this_thread::sleep_for(2s);
    receiver.say("mark");
    const double sent0 = sentCount(), cpu0 = cpu();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    receiver.say("report");
    const double sent1 = sentCount(), cpu1 = cpu();
    const Report report = Report::parse(receiver.line());
    Figures f;
    f.sentFps = (sent1 - sent0) / report.seconds;
    f.decodedFps = report.decoded / report.seconds;
    f.p50 = report.p50;
    f.p95 = report.p95;
    f.cpuMsPerFrame = sent1 > sent0 ? (cpu1 - cpu0) * 1000.0 / (sent1 - sent0) : 0;
    f.cpuSeconds = cpu1 - cpu0;
    f.decodedFrames = report.decoded;
    f.mbitPerSecond = report.bytes * 8 / report.seconds / 1e6;
    if (report.violations > 0 || report.errors > 0)
        f.note = "receiver saw " + std::to_string(int(report.violations)) + " violations, " +
                 std::to_string(int(report.errors)) + " decode errors";
    return f;
}

// Where the pictures come from: the synthetic capture, or an animated X screen (then `display`
// is set and the animator's drawing is taken out of the sender's CPU figure).
struct Source {
    std::string display;
    bench::ScreenAnimator* animator = nullptr;
    double senderCpu() const { return cpuSecondsSelf() - (animator ? animator->cpuSeconds() : 0.0); }
};

Figures runOurs(const std::string& self, P preset, uint32_t codec, double seconds, const Source& source) {
    Figures f;
    Child receiver;
    if (!receiver.start({self, "--serve-receiver"})) return {"no receiver process"};
    const int port = portFrom(receiver);
    if (port <= 0) return {"the receiver did not start"};
    std::string error;
    auto link = testkit::ReceiverLink::open(uint16_t(port), "246810", error);
    if (!link) return {"no secure link: " + error};
    KGVideoStream::Request request;
    request.link = link->link();
    request.preset = preset;
    request.codecType = codec;
    request.displayID = 1;
    request.displayName = "Bench iMac";
    request.display = source.display;
    auto stream = KGVideoStream::start(request, error);
    if (!stream) return {"the stream did not start: " + error};
    f = measure(
        receiver, seconds, [&] { return double(stream->sentFrames()); }, [&] { return source.senderCpu(); });
    const auto snapshot = stream->snapshot();
    stream->stop();
    link->close();
    receiver.stop();
    if (snapshot.droppedPre > 0) {
        if (!f.note.empty()) f.note += "; ";
        f.note += std::to_string(snapshot.droppedPre) + " frames dropped by the budget";
    }
    return f;
}

// Writes each picture's rows (without padding) into ffmpeg's standard input.
bool writePicture(int fd, const AVFrame& picture) {
    std::vector<iovec> rows;
    const int planes = 2;
    for (int plane = 0; plane < planes; ++plane) {
        const int height = plane == 0 ? picture.height : (picture.height + 1) / 2;
        for (int y = 0; y < height; ++y)
            rows.push_back(
                {picture.data[plane] + size_t(y) * size_t(picture.linesize[plane]), size_t(picture.width)});
    }
    size_t index = 0;
    while (index < rows.size()) {
        const int count = int(std::min<size_t>(rows.size() - index, 1024));
        ssize_t wrote = ::writev(fd, rows.data() + index, count);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        while (wrote > 0 && index < rows.size()) {
            if (size_t(wrote) >= rows[index].iov_len) {
                wrote -= ssize_t(rows[index].iov_len);
                ++index;
            } else {
                rows[index].iov_base = static_cast<uint8_t*>(rows[index].iov_base) + wrote;
                rows[index].iov_len -= size_t(wrote);
                wrote = 0;
            }
        }
    }
    return true;
}

Figures runFfmpeg(const std::string& self, P preset, double seconds, const Source& source) {
    const auto& v = values(preset);
    Child receiver;
    if (!receiver.start({self, "--serve-annexb"})) return {"no receiver process"};
    const int port = portFrom(receiver);
    if (port <= 0) return {"the receiver did not start"};
    const std::string size = std::to_string(v.width) + "x" + std::to_string(v.height);
    std::vector<std::string> input = {"-f", "rawvideo",   "-pix_fmt", "nv12", "-video_size",
                                      size, "-framerate", "60",       "-i",   "pipe:0"};
    if (!source.display.empty()) input = ffmpegX11Grab(source.display, v.width, v.height);
    const auto arguments = ffmpegLowLatencyH264(input, v.averageBitRate, port);
    Child ffmpeg;
    if (!ffmpeg.start(arguments, false)) return {"no ffmpeg"};
    ::fcntl(ffmpeg.input(), F_SETPIPE_SZ, 1 << 20);

    // The synthetic pictures go to ffmpeg raw; from an X screen ffmpeg grabs them itself and
    // frames sent are the pictures decoded.
    std::atomic<int64_t> fed{0};
    std::atomic<bool> broken{false};
    std::unique_ptr<ScreenCaptureStream> stream;
    if (source.display.empty()) {
        ScreenCaptureConfiguration config;
        config.width = v.width;
        config.height = v.height;
        config.pixelFormat = VideoPixelFormat::nv12;
        config.minimumFrameInterval = std::chrono::nanoseconds(1'000'000'000 / 60);
        ScreenCaptureOutput out;
        const int fd = ffmpeg.input();
        out.onFrame = [&, fd](CaptureFrameStatus status, const VideoFrame& frame) {
            if (status != CaptureFrameStatus::complete || !frame || broken) return;
            if (writePicture(fd, *frame.picture))
                ++fed;
            else
                broken = true;
        };
        stream = ScreenCapture::current()->makeStream(config, out);
        std::string error;
        if (!stream->start(error)) return {"no synthetic capture: " + error};
    }
    const pid_t ffmpegPid = ffmpeg.pid();
    Figures f = measure(
        receiver, seconds, [&] { return double(fed.load()); },
        [&] { return source.senderCpu() + cpuSecondsOf(ffmpegPid); });
    if (!source.display.empty()) {
        // ffmpeg grabs for itself: what it sent is what was decoded.
        f.sentFps = f.decodedFps;
        f.cpuMsPerFrame = f.decodedFrames > 0 ? f.cpuSeconds * 1000.0 / f.decodedFrames : 0;
    }
    if (stream) stream->stop();
    ffmpeg.stop();
    receiver.stop();
    if (broken) f.note = "ffmpeg's input broke";
    return f;
}

void print(const char* chain, const Figures& f) {
    if (!f.error.empty()) {
        std::printf("  %-8s %s\n", chain, f.error.c_str());
        return;
    }
    std::printf(
        "  %-8s sent %5.1f fps  decoded %5.1f fps  latency p50 %6.1f ms p95 %6.1f ms  CPU %6.1f ms/frame  "
        "%7.1f Mbit/s%s%s\n",
        chain, f.sentFps, f.decodedFps, f.p50, f.p95, f.cpuMsPerFrame, f.mbitPerSecond,
        f.note.empty() ? "" : "  (", f.note.empty() ? "" : (f.note + ")").c_str());
}

} // namespace

int main(int argc, char** argv) {
    installLinuxBackends();
    signal(SIGPIPE, SIG_IGN);
    if (argc > 1 && std::strcmp(argv[1], "--serve-receiver") == 0) return bench::serveTestReceiver();
    if (argc > 1 && std::strcmp(argv[1], "--serve-annexb") == 0) return bench::serveAnnexB();

    double seconds = 8;
    bool withFfmpeg = true;
    uint32_t codec = kCodecH264;
    bool x11 = false;
    std::vector<P> presets{P::smooth1080p60, P::smooth1440p60, P::crisp2160p60, P::native5k60Experimental};
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--seconds" && i + 1 < argc) {
            seconds = std::max(1.0, std::atof(argv[++i]));
        } else if (argument == "--no-ffmpeg") {
            withFfmpeg = false;
        } else if (argument == "--source" && i + 1 < argc) {
            x11 = std::string(argv[++i]) == "x11";
        } else if (argument == "--codec" && i + 1 < argc) {
            codec = std::string(argv[++i]) == "hevc" ? kCodecHEVC : kCodecH264;
        } else if (argument == "--presets" && i + 1 < argc) {
            presets.clear();
            std::stringstream list(argv[++i]);
            std::string name;
            while (std::getline(list, name, ','))
                if (auto preset = fromRawValue<P>(name)) presets.push_back(*preset);
        } else {
            std::fprintf(
                stderr,
                "usage: %s [--seconds N] [--presets a,b] [--codec h264|hevc] [--source synthetic|x11] "
                "[--no-ffmpeg]\n",
                argv[0]);
            return 2;
        }
    }
    if (qel_sec_global_init() != 0) return 1;
    Keychain::setCurrent(std::make_shared<MemoryKeychain>());
    if (!x11) ScreenCapture::setCurrent(std::make_shared<SyntheticScreenCapture>());
    const std::string self = "/proc/self/exe";
    char resolved[4096] = {};
    const ssize_t length = ::readlink(self.c_str(), resolved, sizeof resolved - 1);
    const std::string program = length > 0 ? std::string(resolved, size_t(length)) : std::string(argv[0]);

    std::printf(
        "bench_stream: %.0f s measured per chain after 2 s of warm-up; ours encodes %s; pictures from %s\n",
        seconds, codecName(codec).c_str(), x11 ? "an animated Xvfb screen" : "the synthetic capture");
    bool ahead = true;
    for (P preset : presets) {
        std::printf("%s (%s)\n", std::string(rawValue(preset)).c_str(), sizeAndRate(preset).c_str());
        Source source;
        testkit::XvfbServer server;
        bench::ScreenAnimator animator;
        if (x11) {
            const auto& v = values(preset);
            if (!server.start(v.width, v.height) || !animator.start(server.display(), v.width, v.height)) {
                std::printf("  no animated Xvfb screen at this size\n");
                continue;
            }
            source.display = server.display();
            source.animator = &animator;
        }
        const Figures ours = runOurs(program, preset, codec, seconds, source);
        print("ours", ours);
        if (!withFfmpeg) continue;
        const Figures theirs = runFfmpeg(program, preset, seconds, source);
        print("ffmpeg", theirs);
        if (ours.error.empty() && theirs.error.empty() && theirs.p50 > 0) {
            std::printf(
                "  ratio    decoded fps %.2f  median latency %.2f (goal <= 0.70)  CPU per frame %.2f\n",
                ours.decodedFps / std::max(theirs.decodedFps, 0.001), ours.p50 / theirs.p50,
                ours.cpuMsPerFrame / std::max(theirs.cpuMsPerFrame, 0.001));
            // A chain that decodes faster than the preset's rate is draining a backlog, not ahead.
            const double rate = values(preset).framesPerSecond;
            ahead = ahead && std::min(ours.decodedFps, rate) >= std::min(theirs.decodedFps, rate) - 0.5 &&
                    ours.p50 <= theirs.p50;
            if (theirs.decodedFps > rate + 1)
                std::printf("  note     ffmpeg decoded above %.0f fps: it is catching up on a backlog\n",
                            rate);
        }
    }
    if (withFfmpeg) std::printf("ahead of the ffmpeg chain at every size: %s\n", ahead ? "yes" : "no");
    return 0;
}
