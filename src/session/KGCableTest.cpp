#include "session/KGCableTest.h"

#include "link/KGMonitorPacketType.h"
#include "link/KGMonitorProtocol.h"
#include "link/KGPacketBufferPool.h"
#include "platform/MainThread.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace lumivane {

namespace {
// Waits are cut into slices so that a cancelled test ends promptly.
constexpr auto kWaitSlice = std::chrono::milliseconds(100);
} // namespace

std::vector<uint8_t> KGCableTest::makeProbePacket(size_t payloadBytes) {
    std::vector<uint8_t> packet(KGMonitorProtocol::kHeaderSize + payloadBytes, 0);
    const uint32_t length = static_cast<uint32_t>(payloadBytes + 1);
    packet[0] = uint8_t(length >> 24);
    packet[1] = uint8_t(length >> 16);
    packet[2] = uint8_t(length >> 8);
    packet[3] = uint8_t(length);
    packet[4] = wireByte(KGMonitorPacketType::connectionProbe);
    return packet;
}

std::optional<double> KGCableTest::rate(double bytes, Nanos elapsed) {
    if (elapsed <= Nanos(0)) return std::nullopt;
    return bytes * 8 / 1e9 / std::chrono::duration<double>(elapsed).count();
}

bool KGCableTest::shouldStart(bool isCableTesting, bool isConnected, const std::string& receiverIP) {
    return !isCableTesting && !isConnected && !receiverIP.empty();
}

KGCableTest::Outcome KGCableTest::run(const Send& send, Clock& clock, const Options& options) {
    // The probes are built in buffers that come back once written: after the first window the
    // test touches no fresh pages, and a buffer only needs its zeros restored after sealing.
    auto pool = KGPacketBufferPool::make(size_t(options.window) + 2);
    const size_t packetSize = KGMonitorProtocol::kHeaderSize + options.payloadBytes;
    const Nanos start = clock.uptime();
    // Completions may outlive this call (the link keeps them); they touch only this state.
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        int64_t outstanding = 0;
        std::optional<std::string> error;
    };
    auto state = std::make_shared<State>();
    for (int64_t i = 0; i < options.packets; ++i) {
        {
            std::unique_lock lock(state->mutex);
            while (!state->changed.wait_for(
                lock, kWaitSlice, [&] { return state->outstanding < options.window || state->error; }))
                if (options.cancelled && *options.cancelled) state->error = "the cable test was cancelled";
            if (state->error) break;
            ++state->outstanding;
        }
        std::vector<uint8_t> packet =
            pool->takePacket(KGMonitorPacketType::connectionProbe, options.payloadBytes);
        packet.resize(packetSize);
        send(std::move(packet), pool->completion([state](const std::optional<NetError>& error) {
            std::lock_guard lock(state->mutex);
            if (error && !state->error) state->error = error->localizedDescription();
            --state->outstanding;
            state->changed.notify_all();
        }));
    }
    std::unique_lock lock(state->mutex);
    const auto drainEnd = std::chrono::steady_clock::now() + options.drain;
    while (!state->changed.wait_until(lock, std::min(drainEnd, std::chrono::steady_clock::now() + kWaitSlice),
                                      [&] { return state->outstanding == 0; }) &&
           std::chrono::steady_clock::now() < drainEnd && !(options.cancelled && *options.cancelled)) {
    }
    if (state->error) return {std::nullopt, *state->error};
    if (state->outstanding > 0) {
        char text[96];
        std::snprintf(text, sizeof text, "test packets still unsent after %.1f s: %lld",
                      std::chrono::duration<double>(options.drain).count(),
                      static_cast<long long>(state->outstanding));
        return {std::nullopt, text};
    }
    lock.unlock();
    auto gbits = rate(double(options.packets) * double(options.payloadBytes), clock.uptime() - start);
    if (!gbits) return {std::nullopt, "the test took no measurable time"};
    return {gbits, {}};
}

std::shared_ptr<KGCableTest> KGCableTest::perform(std::shared_ptr<QELSecureLink> link, Done done,
                                                  Options options, Clock& clock) {
    std::shared_ptr<KGCableTest> test(new KGCableTest());
    if (!link) {
        Outcome outcome{std::nullopt, "No connection"};
        runOnMain([done, outcome, alive = test->alive_] {
            if (*alive && done) done(outcome);
        });
        return test;
    }
    options.cancelled = test->cancelled_;
    test->thread_ = std::thread([link, done, options, &clock, alive = test->alive_] {
        auto send = [&link](std::vector<uint8_t> packet, NetSendCompletion completion) {
            link->send(std::move(packet), NetContentContext::defaultMessage, true, std::move(completion));
        };
        Outcome outcome = run(send, clock, options);
        runOnMain([done, outcome, alive] {
            if (*alive && done) done(outcome);
        });
    });
    return test;
}

KGCableTest::~KGCableTest() {
    *alive_ = false;
    *cancelled_ = true;
    if (thread_.joinable()) thread_.join();
}

} // namespace lumivane
