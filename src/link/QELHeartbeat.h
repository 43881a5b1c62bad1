#pragma once
#include "platform/Clock.h"
#include "platform/SerialQueue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace lumivane {

class QELSecureLink;

// Sends a heartbeat packet with a rising sequence number over a live session's link every
// interval, on its own queue "qel.heartbeat". It also watches the main thread: while the main
// thread has not answered a probe for more than 30 s, beats are held, so a receiver can tell a
// hung sender from a slow link.
class QELHeartbeat final : public std::enable_shared_from_this<QELHeartbeat> {
public:
    using Block = std::function<void()>;
    using ProbeMain = std::function<void(Block)>;
    using Send = std::function<void(std::vector<uint8_t> packet)>;

    struct Options {
        // Defaults to the system clock; the queue's timer follows it.
        Clock* clock = nullptr;
        // Defaults to running the block on the main thread with runOnMain.
        ProbeMain probeMain;
    };

    static constexpr double kMainStallLimit = 30.0;
    static constexpr std::chrono::milliseconds kLeeway{50};

    // Beats go through the link's send, which seals, passes or drops them by the link's mode.
    static std::shared_ptr<QELHeartbeat> make(std::shared_ptr<QELSecureLink> link, double interval,
                                              Options options);
    static std::shared_ptr<QELHeartbeat> make(std::shared_ptr<QELSecureLink> link, double interval) {
        return make(std::move(link), interval, Options{});
    }
    ~QELHeartbeat();
    QELHeartbeat(const QELHeartbeat&) = delete;
    QELHeartbeat& operator=(const QELHeartbeat&) = delete;

    // Does nothing when already running or stopped; a stopped heartbeat is not started again.
    void start();
    // Final; safe from any thread, any number of times.
    void stop();

    SerialQueue& queue() { return *queue_; }
    double interval() const { return interval_; }

private:
    struct Private {};

public:
    QELHeartbeat(Private, Send send, double interval, Options options);

private:
    void beat();
    void mainAnswered();

    Clock& clock_;
    std::unique_ptr<SerialQueue> queue_;
    double interval_;
    double mainStallLimit_ = kMainStallLimit;
    ProbeMain probeMain_;
    Send send_;

    std::mutex lock_;
    std::shared_ptr<SerialQueue::Timer> timer_;
    bool stopped_ = false;
    double mainAnsweredAt_ = 0;
    bool probeOutstanding_ = false;

    // Touched only by beat(), on the queue.
    uint64_t sequence_ = 0;
    bool holding_ = false;
};

} // namespace lumivane
