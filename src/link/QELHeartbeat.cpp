#include "link/QELHeartbeat.h"

#include "link/KGMonitorRecords.h"
#include "link/QELSecureLink.h"
#include "platform/MainThread.h"
#include "support/QELLog.h"

#include <chrono>
#include <string>

namespace lumivane {

std::shared_ptr<QELHeartbeat> QELHeartbeat::make(std::shared_ptr<QELSecureLink> link, double interval,
                                                 Options options) {
    Send send = [link = std::move(link)](std::vector<uint8_t> packet) {
        link->send(std::move(packet), NetContentContext::defaultMessage, true,
                   NetSendCompletion::contentProcessed([](const std::optional<NetError>&) {}));
    };
    return std::make_shared<QELHeartbeat>(Private{}, std::move(send), interval, std::move(options));
}

QELHeartbeat::QELHeartbeat(Private, Send send, double interval, Options options)
    : clock_(options.clock ? *options.clock : Clock::system()),
      queue_(std::make_unique<SerialQueue>("qel.heartbeat", clock_)), interval_(interval),
      probeMain_(options.probeMain ? std::move(options.probeMain)
                                   : ProbeMain([](Block block) { runOnMain(std::move(block)); })),
      send_(std::move(send)) {}

QELHeartbeat::~QELHeartbeat() {
    std::lock_guard guard(lock_);
    if (timer_) timer_->cancel();
}

void QELHeartbeat::start() {
    std::lock_guard guard(lock_);
    if (timer_ || stopped_) return;
    mainAnsweredAt_ = clock_.uptimeSeconds();
    const auto every = std::chrono::duration_cast<Nanos>(std::chrono::duration<double>(interval_));
    std::weak_ptr<QELHeartbeat> weak = weak_from_this();
    timer_ = queue_->makeTimer(every, kLeeway, [weak] {
        if (auto self = weak.lock()) self->beat();
    });
}

void QELHeartbeat::stop() {
    std::lock_guard guard(lock_);
    stopped_ = true;
    if (timer_) timer_->cancel();
    timer_.reset();
}

void QELHeartbeat::mainAnswered() {
    std::lock_guard guard(lock_);
    mainAnsweredAt_ = clock_.uptimeSeconds();
    probeOutstanding_ = false;
}

void QELHeartbeat::beat() {
    double silence = 0;
    bool postProbe = false;
    {
        std::lock_guard guard(lock_);
        if (stopped_) return;
        silence = clock_.uptimeSeconds() - mainAnsweredAt_;
        if (!probeOutstanding_) {
            probeOutstanding_ = true;
            postProbe = true;
        }
    }
    if (postProbe) {
        std::weak_ptr<QELHeartbeat> weak = weak_from_this();
        probeMain_([weak] {
            if (auto self = weak.lock()) self->mainAnswered();
        });
    }

    if (silence > mainStallLimit_) {
        if (!holding_) {
            holding_ = true;
            KGLog::connection().log("heartbeat: main thread silent " +
                                    std::to_string(static_cast<long>(silence)) + " s; holding beats");
        }
        return;
    }
    if (holding_) {
        holding_ = false;
        KGLog::connection().log("heartbeat: main thread answers again; beats resume");
    }
    auto packet = makeMonitorRecordPacket(KGMonitorHeartbeat{++sequence_});
    if (packet) send_(std::move(*packet));
}

} // namespace lumivane
