#include "BenchReceivers.h"

#include "TestReceiver.h"
#include "platform/CaptureTimeCode.h"
#include "platform/Keychain.h"
#include "platform/sim/MemoryKeychain.h"
#include "secure/qel_secure.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lumivane::bench {

namespace {

uint64_t monotonicMicros() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1'000'000 + uint64_t(now.tv_nsec) / 1000;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t rank = std::clamp<size_t>(size_t(p * double(values.size()) + 0.999999), 1, values.size());
    return values[rank - 1];
}

// The measuring window both children keep.
class Window {
public:
    void picture(const AVFrame& frame) { pictureAt(frame, monotonicMicros()); }
    // A picture that counts as decoded at `now` (microseconds of the monotonic clock), from bytes
    // that had all arrived at `arrived` (0: not known).
    void pictureAt(const AVFrame& frame, uint64_t now, uint64_t arrived = 0) {
        const auto code =
            CaptureTimeCode::readLuma(frame.data[0], frame.linesize[0], frame.width, frame.height);
        std::lock_guard lock(mutex_);
        ++decoded_;
        // A picture showing the same paint as the one before (a chain repeating pictures to keep
        // its rate) shows a person nothing new.
        if (code && code != lastCode_) ++fresh_;
        lastCode_ = code;
        constexpr uint64_t kMask = (uint64_t(1) << 48) - 1;
        if (code) latencies_.push_back(double((now - *code) & kMask) / 1000.0);
        if (code && arrived > 0 && arrived <= now) {
            toArrival_.push_back(double((arrived - *code) & kMask) / 1000.0);
            decoding_.push_back(double(now - arrived) / 1000.0);
            // The code holds the low 48 bits of the paint time.
            arrivals_.emplace_back(arrived - ((arrived - *code) & kMask), arrived);
        }
    }
    void bytes(uint64_t count) {
        std::lock_guard lock(mutex_);
        bytes_ += count;
    }
    void mark() {
        std::lock_guard lock(mutex_);
        decoded_ = 0;
        fresh_ = 0;
        bytes_ = 0;
        latencies_.clear();
        toArrival_.clear();
        decoding_.clear();
        arrivals_.clear();
        since_ = std::chrono::steady_clock::now();
    }
    std::string report() {
        std::lock_guard lock(mutex_);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - since_).count();
        char line[384];
        std::snprintf(line, sizeof line,
                      "decoded %llu new %llu seconds %.3f p50 %.2f p90 %.2f p95 %.2f p99 %.2f bytes %llu "
                      "arrived50 %.2f arrived99 %.2f decode50 %.2f decode99 %.2f",
                      static_cast<unsigned long long>(decoded_), static_cast<unsigned long long>(fresh_),
                      seconds, percentile(latencies_, 0.5), percentile(latencies_, 0.9),
                      percentile(latencies_, 0.95), percentile(latencies_, 0.99),
                      static_cast<unsigned long long>(bytes_), percentile(toArrival_, 0.5),
                      percentile(toArrival_, 0.99), percentile(decoding_, 0.5), percentile(decoding_, 0.99));
        return line;
    }

private:
    std::mutex mutex_;
    uint64_t decoded_ = 0;
    uint64_t fresh_ = 0;
    std::optional<uint64_t> lastCode_;
    uint64_t bytes_ = 0;
    std::vector<double> latencies_;
    // Paint to the frame's last byte at the receiver, and from there to the decoded picture.
    std::vector<double> toArrival_, decoding_;
    std::vector<std::pair<uint64_t, uint64_t>> arrivals_; // painted, arrived

public:
    void writeArrivals(const char* path) {
        std::lock_guard lock(mutex_);
        if (FILE* file = std::fopen(path, "w")) {
            for (const auto& [painted, arrived] : arrivals_)
                std::fprintf(file, "%llu %llu\n", static_cast<unsigned long long>(painted),
                             static_cast<unsigned long long>(arrived));
            std::fclose(file);
        }
    }

private:
    std::chrono::steady_clock::time_point since_ = std::chrono::steady_clock::now();
};

// Answers the parent's lines until its end of input.
void converse(Window& window, const std::function<void()>& beforeReport = nullptr) {
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "mark") {
            window.mark();
        } else if (line == "report") {
            if (beforeReport) beforeReport();
            std::cout << window.report() << std::endl;
        }
    }
}

} // namespace

int serveTestReceiver(int width, int height, const char* pictures) {
    if (qel_sec_global_init() != 0) return 1;
    Keychain::setCurrent(std::make_shared<MemoryKeychain>());
    Window window;
    testreceiver::TestReceiverOptions options;
    options.fixedCode = "246810";
    options.onTimedPicture = [&window](const AVFrame& frame, std::chrono::steady_clock::time_point arrived) {
        const auto micros =
            std::chrono::duration_cast<std::chrono::microseconds>(arrived.time_since_epoch()).count();
        window.pictureAt(frame, monotonicMicros(), uint64_t(std::max<int64_t>(0, micros)));
    };
    if (width > 0 && height > 0) {
        options.profile.panelWidth = options.profile.captureWidth = options.profile.modeWidth = width;
        options.profile.panelHeight = options.profile.captureHeight = options.profile.modeHeight = height;
        options.profile.hiDPI = false;
        options.profile.supportsHEVCDecode = false; // H.264, as the ffmpeg chain
    }
    testreceiver::TestReceiver receiver(options);
    std::string error;
    auto port = receiver.start(&error);
    if (!port) {
        std::cerr << "receiver: " << error << std::endl;
        return 1;
    }
    std::cout << "port " << *port << std::endl;
    uint64_t bytesAtMark = 0;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "mark") {
            window.mark();
            bytesAtMark = receiver.summary().videoBytes;
        } else if (line == "report") {
            const auto summary = receiver.summary();
            window.bytes(summary.videoBytes - bytesAtMark);
            bytesAtMark = summary.videoBytes;
            if (pictures) window.writeArrivals(pictures);
            std::cout << window.report();
            std::cout << " violations " << summary.violationCount << " errors " << summary.decodeErrors
                      << std::endl;
        }
    }
    receiver.stop();
    return 0;
}

int serveAnnexB() {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener, 1) != 0)
        return 1;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::cout << "port " << ntohs(address.sin_port) << std::endl;

    Window window;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        AVCodecContext* context = avcodec_alloc_context3(codec);
        // As the test receiver's decoder.
        context->flags |= AV_CODEC_FLAG_LOW_DELAY;
        context->thread_type = FF_THREAD_SLICE;
        context->thread_count = 0;
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        if (avcodec_open2(context, codec, nullptr) < 0) return;
        // The stream carries an access unit delimiter in front of every picture (x264's aud=1).
        // A picture counts as arrived with the chunk that brought its last byte, not when the next
        // delimiter shows that it ended; its decoding time is added to that.
        std::vector<uint8_t> bytes;
        std::vector<std::pair<size_t, uint64_t>> arrivals; // end offset of each chunk, arrival time
        std::optional<size_t> unitStart;
        size_t searched = 0;
        std::vector<uint8_t> chunk(1 << 20);
        auto decodeUnit = [&](size_t begin, size_t end) {
            uint64_t arrived = arrivals.empty() ? monotonicMicros() : arrivals.back().second;
            for (const auto& [offset, micros] : arrivals)
                if (offset >= end) {
                    arrived = micros;
                    break;
                }
            if (av_new_packet(packet, int(end - begin)) < 0) return;
            std::copy(bytes.begin() + ptrdiff_t(begin), bytes.begin() + ptrdiff_t(end), packet->data);
            const uint64_t startedAt = monotonicMicros();
            if (avcodec_send_packet(context, packet) == 0)
                while (avcodec_receive_frame(context, frame) == 0)
                    window.pictureAt(*frame, arrived + (monotonicMicros() - startedAt), arrived);
            av_packet_unref(packet);
        };
        while (!done) {
            const ssize_t got = ::read(fd, chunk.data(), chunk.size());
            if (got <= 0) break;
            window.bytes(uint64_t(got));
            bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
            arrivals.emplace_back(bytes.size(), monotonicMicros());
            for (size_t i = searched; i + 5 <= bytes.size(); ++i) {
                if (bytes[i] != 0 || bytes[i + 1] != 0 || bytes[i + 2] != 0 || bytes[i + 3] != 1 ||
                    (bytes[i + 4] & 0x1F) != 9)
                    continue;
                if (unitStart) decodeUnit(*unitStart, i);
                unitStart = i;
            }
            searched = bytes.size() >= 4 ? bytes.size() - 4 : 0;
            // Keep only the unit still arriving.
            if (unitStart && *unitStart > 0) {
                const size_t drop = *unitStart;
                bytes.erase(bytes.begin(), bytes.begin() + ptrdiff_t(drop));
                searched -= std::min(searched, drop);
                unitStart = 0;
                std::vector<std::pair<size_t, uint64_t>> kept;
                for (const auto& [offset, micros] : arrivals)
                    if (offset > drop) kept.emplace_back(offset - drop, micros);
                arrivals.swap(kept);
            }
        }
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&context);
        ::close(fd);
    });
    converse(window);
    done = true;
    ::shutdown(listener, SHUT_RDWR);
    ::close(listener);
    reader.detach();
    return 0;
}

} // namespace lumivane::bench
