#pragma once
#include "link/KGMonitorRecords.h"
#include "platform/Clock.h"
#include "platform/EventSystem.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace lumivane {

// Tells the receiver where the pointer is while the receiver draws it: a thread of its own
// follows the pointer (a listen-only tap backed by a sampling timer, or polling when no tap can
// be made), maps it onto the streamed frame and sends a cursor packet (0x32) at most 240 times a
// second and only when something changed, so main-thread stalls never delay the pointer.
class KGReceiverPointerSource {
public:
    using SendPacket = std::function<void(std::vector<uint8_t> packet)>;

    static constexpr const char* kThreadName = "Lumivane pointer";
    static constexpr Nanos kMinSendInterval = Nanos(1'000'000'000 / 240);
    static constexpr Nanos kTapSampleInterval = Nanos(1'000'000'000 / 120);
    static constexpr Nanos kPollInterval = Nanos(1'000'000'000 / 240);

    struct Config {
        SendPacket connection;
        uint32_t displayID = 0;
        // The display's bounds now, in points; none while the display is gone.
        std::function<std::optional<EventRect>()> displayBounds;
        int64_t frameWidth = 0;
        int64_t frameHeight = 0;
    };

    KGReceiverPointerSource(Config config, std::shared_ptr<EventSystem> events,
                            Clock& clock = Clock::system());
    // Stops and joins the thread.
    ~KGReceiverPointerSource();
    KGReceiverPointerSource(const KGReceiverPointerSource&) = delete;
    KGReceiverPointerSource& operator=(const KGReceiverPointerSource&) = delete;

    void start();
    // No packet leaves once stop returns; the thread has ended.
    void stop();
    // From the main thread: any change forces the next position out.
    void update(bool large, uint32_t imageID, int64_t cursorType);
    double pixelsPerPoint() const;
    // One sample at a global position (the thread's work; public for tests).
    void send(EventPoint at);

    bool tapActive() const;
    uint32_t displayID() const { return config_.displayID; }

private:
    void run();

    Config config_;
    std::shared_ptr<EventSystem> events_;
    Clock& clock_;
    std::thread thread_;

    mutable std::mutex lock_;
    std::condition_variable wake_;
    bool large_ = false;
    uint32_t imageID_ = 0;
    int64_t cursorType_ = 0;
    bool forceNext_ = true;
    bool stopped_ = false;
    bool tapActive_ = false;
    std::optional<EventPoint> pending_;
    std::optional<KGMonitorCursor> lastSent_;
    Nanos lastSendTime_{0};
};

} // namespace lumivane
