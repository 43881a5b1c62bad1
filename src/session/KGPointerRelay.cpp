#include "session/KGPointerRelay.h"

#include "link/KGMonitorProtocol.h"
#include "session/KGPointerPictures.h"
#include "session/KGReceiverPointerGeometry.h"

#include <cstdint>
#include <cstdlib>

namespace lumivane {

KGPointerRelay::KGPointerRelay(Host host, std::shared_ptr<EventSystem> events, Clock& clock)
    : host_(std::move(host)), events_(std::move(events)), clock_(clock), cursorTimer_(clock),
      pointerImageTimer_(clock) {}

KGPointerRelay::~KGPointerRelay() {
    alive_.reset();
    stopCursorUpdates();
}

void KGPointerRelay::startCursorUpdates(uint32_t displayID) {
    stopCursorUpdates();
    cursorDisplayID_ = displayID;
    lastCursorPacket_.reset();
    const bool senderMaster =
        host_.inputControlRole && host_.inputControlRole() == KGInputControlRole::senderMaster;
    if (call(host_.receiverDrawsPointer) && !senderMaster) return startReceiverDrawnPointer(displayID);
    std::weak_ptr<KGPointerRelay*> weak = alive_;
    cursorTimer_.startRepeating(kCursorInterval, [weak] {
        if (auto self = weak.lock()) (*self)->sendCursorUpdateIfNeeded(false);
    });
    sendCursorUpdateIfNeeded(true);
}

void KGPointerRelay::stopCursorUpdates() {
    cursorTimer_.stop();
    pointerImageTimer_.stop();
    if (auto source = std::move(pointerSource_)) source->stop();
}

void KGPointerRelay::sendCursorUpdateIfNeeded(bool force) {
    if (call(host_.inputRelayActive) || !call(host_.isConnected) || !call(host_.isStreaming) ||
        cursorDisplayID_ == 0)
        return;
    auto location = events_->pointerLocation();
    if (!location) return;
    auto bounds = host_.displayBounds ? host_.displayBounds(cursorDisplayID_) : std::nullopt;
    if (!bounds || !(bounds->width > 0) || !(bounds->height > 0)) return;
    const auto [fw, fh] = frameSize();
    const auto placement = KGReceiverPointerGeometry::place(*location, *bounds, fw, fh);
    KGMonitorCursor record{
        placement.x, placement.y, fw, fh, placement.visible, getCurrentCursorType(), call(host_.largeCursor),
        std::nullopt};
    if (!force && lastCursorPacket_) {
        const auto& last = *lastCursorPacket_;
        const bool stillSame = std::llabs(last.x - record.x) + std::llabs(last.y - record.y) <= 1 &&
                               last.visible == record.visible && last.width == record.width &&
                               last.height == record.height && last.type == record.type &&
                               last.large == record.large;
        if (stillSame) return;
    }
    sendRecord(record);
}

void KGPointerRelay::sendHiddenCursorPacketIfNeeded() {
    if (!call(host_.isConnected)) return;
    const auto [fw, fh] = frameSize();
    sendRecord(KGMonitorCursor{0, 0, fw, fh, false, 0, false, std::nullopt});
}

void KGPointerRelay::sendRecord(const KGMonitorCursor& record) {
    lastCursorPacket_ = record;
    auto packet = makeMonitorRecordPacket(record);
    auto send = host_.sender ? host_.sender() : nullptr;
    if (packet && send) send(std::move(*packet));
}

int64_t KGPointerRelay::getCurrentCursorType() {
    auto cursor = events_->currentCursor();
    if (!cursor) return 0;
    if (lastCheckedCursor_ == cursor->serial) return lastCheckedCursorType_;
    lastCheckedCursor_ = cursor->serial;
    lastCheckedCursorType_ = KGPointerPictures::cursorType(*cursor);
    return lastCheckedCursorType_;
}

void KGPointerRelay::startReceiverDrawnPointer(uint32_t displayID) {
    auto send = host_.sender ? host_.sender() : nullptr;
    if (!send) return;
    const auto [fw, fh] = frameSize();
    KGReceiverPointerSource::Config config;
    config.connection = send;
    config.displayID = displayID;
    auto bounds = host_.displayBounds;
    config.displayBounds = [bounds, displayID]() -> std::optional<EventRect> {
        return bounds ? bounds(displayID) : std::nullopt;
    };
    config.frameWidth = fw;
    config.frameHeight = fh;
    pointerSource_ = std::make_unique<KGReceiverPointerSource>(std::move(config), events_, clock_);
    lastPointerPicture_.reset();
    sendPointerPictureIfChanged();
    pointerSource_->start();
    std::weak_ptr<KGPointerRelay*> weak = alive_;
    pointerImageTimer_.startRepeating(kPictureInterval, [weak] {
        if (auto self = weak.lock()) (*self)->sendPointerPictureIfChanged();
    });
}

void KGPointerRelay::sendPointerPictureIfChanged() {
    if (!pointerSource_ || !call(host_.isConnected)) return;
    const int64_t type = getCurrentCursorType();
    if (auto cursor = events_->currentCursor()) {
        auto picture = KGPointerPictures::pointerPicture(*cursor, pointerSource_->pixelsPerPoint());
        if (picture && picture != lastPointerPicture_) {
            lastPointerPicture_ = picture;
            pointerImageID_ = pointerImageID_ == UINT32_MAX ? 1 : pointerImageID_ + 1;
            auto sent = *picture;
            sent.id = pointerImageID_;
            auto packet = KGMonitorProtocol::makeCursorImagePacket(sent);
            auto send = host_.sender ? host_.sender() : nullptr;
            if (packet && send) send(std::move(*packet));
        }
    }
    // The picture always leaves before the update that makes the source name its id.
    pointerSource_->update(call(host_.largeCursor), pointerImageID_, type);
}

} // namespace lumivane
