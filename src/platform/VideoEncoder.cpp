#include "platform/VideoEncoder.h"

#include "platform/PlatformBackends.h"
#include "platform/ReplaceableShared.h"

extern "C" {
#include <libavcodec/packet.h>
}

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

namespace lumivane {

const char* videoCodecName(VideoCodec codec) {
    return codec == VideoCodec::hevc ? "HEVC" : "H.264";
}

uint32_t videoCodecType(VideoCodec codec) {
    return codec == VideoCodec::hevc ? 0x68766331u : 0x61766331u;
}

int usableCoreCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

namespace {
std::atomic<int> liveSoftwareStreams{0};

ReplaceableShared<VideoEncoderFactory>& currentFactory() {
    static ReplaceableShared<VideoEncoderFactory> instance(
        [] { return makeInstalledBackend(&PlatformBackends::videoEncoders, "VideoEncoderFactory"); });
    return instance;
}
} // namespace

std::shared_ptr<VideoEncoderFactory> VideoEncoderFactory::current() {
    return currentFactory().get();
}

std::shared_ptr<VideoEncoderFactory>
VideoEncoderFactory::setCurrent(std::shared_ptr<VideoEncoderFactory> factory) {
    return currentFactory().replace(std::move(factory));
}

LiveSoftwareStream::LiveSoftwareStream() {
    ++liveSoftwareStreams;
}

LiveSoftwareStream::~LiveSoftwareStream() {
    --liveSoftwareStreams;
}

int LiveSoftwareStream::count() {
    return liveSoftwareStreams.load();
}

std::span<const uint8_t> EncodedVideoFrame::unit(const NalUnitRange& range) const {
    if (!packet || range.offset + range.size > size_t(packet->size)) return {};
    return {packet->data + range.offset, range.size};
}

size_t EncodedVideoFrame::lengthPrefixedSize() const {
    size_t total = 0;
    for (const auto& range : units)
        total += 4 + range.size;
    return total;
}

size_t EncodedVideoFrame::writeLengthPrefixed(std::span<uint8_t> out) const {
    const size_t total = lengthPrefixedSize();
    if (out.size() < total) return 0;
    uint8_t* at = out.data();
    for (const auto& range : units) {
        const auto bytes = unit(range);
        const auto size = uint32_t(bytes.size());
        at[0] = uint8_t(size >> 24);
        at[1] = uint8_t(size >> 16);
        at[2] = uint8_t(size >> 8);
        at[3] = uint8_t(size);
        std::memcpy(at + 4, bytes.data(), bytes.size());
        at += 4 + bytes.size();
    }
    return total;
}

std::vector<uint8_t> EncodedVideoFrame::lengthPrefixed() const {
    std::vector<uint8_t> out(lengthPrefixedSize());
    writeLengthPrefixed(out);
    return out;
}

} // namespace lumivane
