// The receive path at memory speed: a stream of 1 MB video frames among 100-byte control
// packets arrives in 256 KiB chunks, is appended to the receive buffer and drained after each
// chunk. The baseline is a plain memcpy of the same bytes in the same chunks, measured in the
// same run; "vs_memcpy" is the drain rate divided by the memcpy rate (the goal is >= 0.5).
#include "link/KGMonitorProtocol.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

using namespace lumivane;

namespace {

constexpr size_t kChunk = 262'144;
constexpr int kFrames = 48;
constexpr size_t kFrameSize = 1 << 20;
constexpr int kControlPerFrame = 40;
constexpr size_t kControlSize = 100;

const std::vector<uint8_t>& stream() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> out;
        std::vector<uint8_t> frame(kFrameSize), control(kControlSize, '{');
        for (size_t i = 0; i < frame.size(); ++i)
            frame[i] = static_cast<uint8_t>(i * 31);
        for (int f = 0; f < kFrames; ++f) {
            auto video = KGMonitorProtocol::makePacket(KGMonitorPacketType::videoFrame, frame);
            out.insert(out.end(), video.begin(), video.end());
            for (int c = 0; c < kControlPerFrame; ++c) {
                const auto type = c % 2 ? KGMonitorPacketType::cursor : KGMonitorPacketType::sealedRecord;
                auto packet = KGMonitorProtocol::makePacket(type, control);
                out.insert(out.end(), packet.begin(), packet.end());
            }
        }
        return out;
    }();
    return bytes;
}

double g_memcpyBytesPerSecond = 0;

// Wall time of the whole timing loop, so the baseline and the drain rates compare like for like.
class LoopClock {
public:
    LoopClock() : start_(std::chrono::steady_clock::now()) {}
    double bytesPerSecond(size_t bytes) const {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
        return static_cast<double>(bytes) / elapsed.count();
    }

private:
    std::chrono::steady_clock::time_point start_;
};

void report(benchmark::State& state, const LoopClock& clock) {
    const size_t total = stream().size() * static_cast<size_t>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(total));
    if (g_memcpyBytesPerSecond > 0)
        state.counters["vs_memcpy"] = clock.bytesPerSecond(total) / g_memcpyBytesPerSecond;
}

void BM_MemcpyBaseline(benchmark::State& state) {
    const auto& bytes = stream();
    // One reused chunk-sized destination: the most cache-friendly copy, so the strictest baseline.
    std::vector<uint8_t> destination(kChunk);
    LoopClock clock;
    for (auto _ : state) {
        for (size_t at = 0; at < bytes.size(); at += kChunk) {
            const size_t n = std::min(kChunk, bytes.size() - at);
            std::memcpy(destination.data(), bytes.data() + at, n);
            benchmark::ClobberMemory();
        }
    }
    const size_t total = bytes.size() * static_cast<size_t>(state.iterations());
    g_memcpyBytesPerSecond = clock.bytesPerSecond(total);
    state.SetBytesProcessed(static_cast<int64_t>(total));
}

// Appends each chunk and drains every complete packet; payloads are viewed, not copied.
template <bool CopyPayloads> void BM_ReceiveAndDrain(benchmark::State& state) {
    const auto& bytes = stream();
    KGMonitorReceiveBuffer buffer;
    size_t packets = 0;
    LoopClock clock;
    for (auto _ : state) {
        for (size_t at = 0; at < bytes.size(); at += kChunk) {
            buffer.append(std::span(bytes).subspan(at, std::min(kChunk, bytes.size() - at)));
            while (auto r = KGMonitorProtocol::drainPacket(buffer).packet) {
                if constexpr (CopyPayloads) {
                    auto owned = r->ownedPayload();
                    benchmark::DoNotOptimize(owned.data());
                } else {
                    benchmark::DoNotOptimize(r->payload.data());
                }
                ++packets;
            }
        }
    }
    report(state, clock);
    state.counters["packets"] = static_cast<double>(packets) / static_cast<double>(state.iterations());
}

BENCHMARK(BM_MemcpyBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_ReceiveAndDrain, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_ReceiveAndDrain, true)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
