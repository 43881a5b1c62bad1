#include "session/KGReceiverPointerSource.h"

#include "link/KGMonitorProtocol.h"
#include "session/KGReceiverPointerGeometry.h"
#include "support/QELLog.h"

#include <pthread.h>
#include <string>
#include <utility>

namespace lumivane {

KGReceiverPointerSource::KGReceiverPointerSource(Config config, std::shared_ptr<EventSystem> events,
                                                 Clock& clock)
    : config_(std::move(config)), events_(std::move(events)), clock_(clock) {}

KGReceiverPointerSource::~KGReceiverPointerSource() {
    stop();
}

void KGReceiverPointerSource::start() {
    if (thread_.joinable()) return;
    thread_ = std::thread([this] { run(); });
}

void KGReceiverPointerSource::stop() {
    {
        std::lock_guard lock(lock_);
        stopped_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void KGReceiverPointerSource::update(bool large, uint32_t imageID, int64_t cursorType) {
    std::lock_guard lock(lock_);
    if (large != large_ || imageID != imageID_ || cursorType != cursorType_) forceNext_ = true;
    large_ = large;
    imageID_ = imageID;
    cursorType_ = cursorType;
}

double KGReceiverPointerSource::pixelsPerPoint() const {
    auto bounds = config_.displayBounds ? config_.displayBounds() : std::nullopt;
    if (!bounds) return 1.0;
    return KGReceiverPointerGeometry::scale(*bounds, config_.frameWidth, config_.frameHeight);
}

bool KGReceiverPointerSource::tapActive() const {
    std::lock_guard lock(lock_);
    return tapActive_;
}

void KGReceiverPointerSource::run() {
    // Linux keeps 15 bytes of a thread's name.
    pthread_setname_np(pthread_self(), std::string(kThreadName).substr(0, 15).c_str());
    auto tap = events_->listenToPointer([this](const PointerTapEvent& event) {
        {
            std::lock_guard lock(lock_);
            pending_ = event.location;
        }
        wake_.notify_all();
    });
    {
        std::lock_guard lock(lock_);
        tapActive_ = tap != nullptr;
    }
    KGLog::connection().log(std::string("pointer: receiver draws the pointer; event tap ") +
                            (tap ? "on" : "unavailable, polling"));
    const auto interval = tap ? kTapSampleInterval : kPollInterval;
    auto next = std::chrono::steady_clock::now();
    std::unique_lock lock(lock_);
    while (!stopped_) {
        wake_.wait_until(lock, next, [this] { return stopped_ || pending_.has_value(); });
        if (stopped_) break;
        std::optional<EventPoint> at = std::exchange(pending_, std::nullopt);
        const auto now = std::chrono::steady_clock::now();
        const bool sample = now >= next;
        if (sample) next = std::max(next + interval, now);
        lock.unlock();
        if (at) send(*at);
        if (sample)
            if (auto location = events_->pointerLocation()) send(*location);
        lock.lock();
    }
    tapActive_ = false;
    lock.unlock();
    tap.reset();
}

void KGReceiverPointerSource::send(EventPoint at) {
    const Nanos now = clock_.uptime();
    bool forced;
    KGMonitorCursor record;
    {
        std::lock_guard lock(lock_);
        forced = forceNext_;
        record.large = large_;
        record.image = imageID_;
        record.type = cursorType_;
        if (!forced && lastSendTime_ != Nanos(0) && now - lastSendTime_ < kMinSendInterval) return;
    }
    auto bounds = config_.displayBounds ? config_.displayBounds() : std::nullopt;
    if (!bounds) return;
    const auto placement =
        KGReceiverPointerGeometry::place(at, *bounds, config_.frameWidth, config_.frameHeight);
    record.x = placement.x;
    record.y = placement.y;
    record.width = config_.frameWidth;
    record.height = config_.frameHeight;
    record.visible = placement.visible && events_->cursorVisible();
    auto packet = makeMonitorRecordPacket(record);
    if (!packet) return;
    std::lock_guard lock(lock_);
    if (stopped_ || (!forceNext_ && lastSent_ == record)) return;
    forceNext_ = false;
    lastSent_ = record;
    lastSendTime_ = now;
    // Handed over under the lock, so that a stop cannot fall between the check and the send.
    if (config_.connection) config_.connection(std::move(*packet));
}

} // namespace lumivane
