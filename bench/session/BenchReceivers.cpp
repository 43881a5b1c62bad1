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
    void picture(const AVFrame& frame) {
        const auto code =
            CaptureTimeCode::readLuma(frame.data[0], frame.linesize[0], frame.width, frame.height);
        const uint64_t now = monotonicMicros();
        std::lock_guard lock(mutex_);
        ++decoded_;
        if (code) latencies_.push_back(double((now - *code) & ((uint64_t(1) << 48) - 1)) / 1000.0);
    }
    void bytes(uint64_t count) {
        std::lock_guard lock(mutex_);
        bytes_ += count;
    }
    void mark() {
        std::lock_guard lock(mutex_);
        decoded_ = 0;
        bytes_ = 0;
        latencies_.clear();
        since_ = std::chrono::steady_clock::now();
    }
    std::string report() {
        std::lock_guard lock(mutex_);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - since_).count();
        char line[256];
        std::snprintf(line, sizeof line, "decoded %llu seconds %.3f p50 %.2f p95 %.2f bytes %llu",
                      static_cast<unsigned long long>(decoded_), seconds, percentile(latencies_, 0.5),
                      percentile(latencies_, 0.95), static_cast<unsigned long long>(bytes_));
        return line;
    }

private:
    std::mutex mutex_;
    uint64_t decoded_ = 0;
    uint64_t bytes_ = 0;
    std::vector<double> latencies_;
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

int serveTestReceiver() {
    if (qel_sec_global_init() != 0) return 1;
    Keychain::setCurrent(std::make_shared<MemoryKeychain>());
    Window window;
    testreceiver::TestReceiverOptions options;
    options.fixedCode = "246810";
    options.onPicture = [&window](const AVFrame& frame) { window.picture(frame); };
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
        AVCodecParserContext* parser = av_parser_init(AV_CODEC_ID_H264);
        AVCodecContext* context = avcodec_alloc_context3(codec);
        context->thread_count = 0;
        context->flags |= AV_CODEC_FLAG_LOW_DELAY;
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        if (avcodec_open2(context, codec, nullptr) < 0) return;
        std::vector<uint8_t> chunk(1 << 20);
        while (!done) {
            ssize_t got = ::read(fd, chunk.data(), chunk.size());
            if (got <= 0) break;
            window.bytes(uint64_t(got));
            // The parser holds a frame until the next one starts. ffmpeg writes whole frames, so
            // once the socket is drained the frame is complete: an access unit delimiter after it
            // lets the parser hand it over now instead of one frame later.
            pollfd more{fd, POLLIN, 0};
            if (::poll(&more, 1, 0) == 0 && size_t(got) + 6 <= chunk.size()) {
                const uint8_t delimiter[6] = {0, 0, 0, 1, 0x09, 0xF0};
                std::copy(delimiter, delimiter + 6, chunk.begin() + got);
                got += 6;
            }
            const uint8_t* data = chunk.data();
            int left = int(got);
            while (left > 0) {
                const int used = av_parser_parse2(parser, context, &packet->data, &packet->size, data, left,
                                                  AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
                if (used < 0) break;
                data += used;
                left -= used;
                if (packet->size == 0) continue;
                if (avcodec_send_packet(context, packet) < 0) continue;
                while (avcodec_receive_frame(context, frame) == 0)
                    window.picture(*frame);
            }
        }
        av_frame_free(&frame);
        av_packet_free(&packet);
        av_parser_close(parser);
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
