#pragma once
#include "link/QELSecureLink.h"
#include "platform/Clock.h"
#include "platform/NetConnection.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lumivane {

// How fast this computer pushes data to the receiver over the session's own link: filler
// packets (type 0x40) sent as fast as the link takes them, at most 8 outstanding, then the rate
// in Gbit/s. Every packet must be sent: a packet the link reports unsent, or one still
// outstanding after the 3 s drain, fails the test rather than counting toward the rate.
class KGCableTest {
public:
    static constexpr int64_t kPackets = 5000;
    static constexpr size_t kPayloadBytes = 4'000'000;
    static constexpr int64_t kWindow = 8;
    static constexpr Nanos kDrain = std::chrono::seconds(3);

    struct Options {
        int64_t packets = kPackets;
        size_t payloadBytes = kPayloadBytes;
        int64_t window = kWindow;
        Nanos drain = kDrain;
        // Set by the owner going away: the loop stops waiting and fails.
        std::shared_ptr<std::atomic<bool>> cancelled;
    };

    struct Outcome {
        std::optional<double> gigabitsPerSecond;
        std::string error; // the localized description when the test failed
    };

    using Send = std::function<void(std::vector<uint8_t> packet, NetSendCompletion completion)>;
    using Done = std::function<void(const Outcome&)>;

    // The filler packet in the monitor frame: length, type 0x40, zero bytes.
    static std::vector<uint8_t> makeProbePacket(size_t payloadBytes);
    // Gbit/s for `bytes` of payload in `elapsed`; none unless the time is positive.
    static std::optional<double> rate(double bytes, Nanos elapsed);
    // A test starts only when none runs, the session is not connected and has an address to dial.
    static bool shouldStart(bool isCableTesting, bool isConnected, const std::string& receiverIP);

    // The sending loop, on the calling thread; `send` completions may come on any thread.
    static Outcome run(const Send& send, Clock& clock, const Options& options);

    // Runs the test over `link` on a thread of its own and calls `done` on the main thread,
    // unless the object is gone by then. Without a link `done` gets "No connection".
    static std::shared_ptr<KGCableTest> perform(std::shared_ptr<QELSecureLink> link, Done done,
                                                Options options, Clock& clock = Clock::system());
    ~KGCableTest();
    KGCableTest(const KGCableTest&) = delete;
    KGCableTest& operator=(const KGCableTest&) = delete;

private:
    KGCableTest() = default;
    std::thread thread_;
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
};

} // namespace lumivane
