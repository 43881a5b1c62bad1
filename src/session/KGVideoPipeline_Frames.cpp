// The frame path of the pipeline: pacing, budget, encoding, and the packets of encoded and raw
// frames.
#include "session/KGVideoPipeline.h"

#include "link/KGMonitorProtocol.h"
#include "link/KGPacketBufferPool.h"
#include "link/QELSecureLink.h"
#include "session/KGVideoPackets.h"
#include "session/KGVideoQueueBudget.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <algorithm>
#include <cstring>

namespace lumivane {

namespace {

// 1/600 s: the step a direct-stream time stamp takes when the display time did not rise.
constexpr std::chrono::nanoseconds kMinimumStep{1'666'667};

CMTime presentationTime(std::chrono::nanoseconds time) {
    return CMTime::make(time.count(), 1'000'000'000);
}

std::optional<double> encodeMilliseconds(const VideoEncoderOutput& output) {
    if (!output.frame || output.submitTime.count() <= 0) return std::nullopt;
    const auto outputTime = output.frame->outputTime;
    if (output.submitTime > outputTime) return std::nullopt;
    return std::chrono::duration<double, std::milli>(outputTime - output.submitTime).count();
}

void appendBE32(std::vector<uint8_t>& bytes, uint32_t value) {
    const uint8_t be[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    bytes.insert(bytes.end(), be, be + 4);
}

} // namespace

void KGVideoPipeline::encode(const VideoFrame& frame) {
    if (!running_ || !frame) return;
    markCaptureFrame();
    if (!frameRatePacer_.shouldEmit(presentationTime(frame.captureTime))) {
        holdPending(frame, false);
        return;
    }
    dropPending();
    submitPaced(frame);
}

void KGVideoPipeline::submitPaced(const VideoFrame& frame) {
    if (config_.usesRawNV12) return sendRawFrame(frame);
    if (!encoder_) return;
    if (!KGVideoQueueBudget::canEncode(pendingVideoPackets_, inFlightEncodeFrames_,
                                       KGVideoQueueBudget::maxPendingVideoPackets(),
                                       KGVideoQueueBudget::maxInFlightEncodeFrames())) {
        ++droppedBeforeEncodeFrames_;
        return;
    }
    encodeFrame(frame);
}

void KGVideoPipeline::encodeDisplaySurface(const VideoFrame& frame, std::chrono::nanoseconds displayTime) {
    if (!running_ || !encoder_) return;
    markCaptureFrame();
    auto t = displayTime.count() != 0 ? displayTime : queue_->clock().uptime();
    if (lastEncodedDisplayPTS_ && t <= *lastEncodedDisplayPTS_) t = *lastEncodedDisplayPTS_ + kMinimumStep;
    if (!frameRatePacer_.shouldEmit(presentationTime(t))) {
        if (frame)
            holdPending(frame, true);
        else
            ++droppedByFrameRatePacer_;
        return;
    }
    dropPending();
    submitPacedSurface(frame, t);
}

void KGVideoPipeline::submitPacedSurface(const VideoFrame& frame, std::chrono::nanoseconds t) {
    if (!KGVideoQueueBudget::canEncode(pendingVideoPackets_, inFlightEncodeFrames_,
                                       KGVideoQueueBudget::maxPendingVideoPackets(),
                                       KGVideoQueueBudget::maxInFlightEncodeFrames())) {
        ++droppedBeforeEncodeFrames_;
        return;
    }
    if (!frame) return;
    ++displayStreamFrameSequence_;
    lastEncodedDisplayPTS_ = t;
    VideoFrame stamped = frame;
    stamped.captureTime = t;
    encodeFrame(stamped);
}

void KGVideoPipeline::replacePending(PendingPicture picture) {
    // The picture it replaces is never sent.
    if (pending_) ++(pending_->waitsForEncoder ? droppedBeforeEncodeFrames_ : droppedByFrameRatePacer_);
    pending_ = std::move(picture);
    ++pendingGeneration_;
}

void KGVideoPipeline::holdPending(const VideoFrame& frame, bool displaySurface) {
    replacePending({frame, displaySurface, false});
    const auto generation = pendingGeneration_;
    const CMTime deadline = frameRatePacer_.nextDeadline.value_or(CMTime::invalid());
    const CMTime interval = frameRatePacer_.frameInterval;
    const auto toNanos = [](CMTime time) {
        return time.isNumeric() ? std::chrono::nanoseconds(int64_t(time.seconds() * 1e9))
                                : std::chrono::nanoseconds(0);
    };
    // The deadline is on the capture's clock, which is the queue's outside tests; never longer
    // than one interval.
    const auto wait = std::clamp(toNanos(deadline) - queue_->clock().uptime(), std::chrono::nanoseconds(0),
                                 toNanos(interval));
    std::weak_ptr<KGVideoPipeline> weak = weak_from_this();
    queue_->asyncAfter(wait, [weak, generation] {
        if (auto self = weak.lock(); self && self->pendingGeneration_ == generation) self->sendPending();
    });
}

void KGVideoPipeline::dropPending() {
    if (!pending_) return;
    ++(pending_->waitsForEncoder ? droppedBeforeEncodeFrames_ : droppedByFrameRatePacer_);
    pending_.reset();
    ++pendingGeneration_;
}

void KGVideoPipeline::sendPending() {
    if (!pending_ || pending_->waitsForEncoder || !running_) return;
    PendingPicture picture = std::move(*pending_);
    pending_.reset();
    ++pendingGeneration_;
    // It goes at the pacer's deadline, the time stamp the pacer lets through now.
    const CMTime deadline = frameRatePacer_.nextDeadline.value_or(CMTime::invalid());
    if (!frameRatePacer_.shouldEmit(deadline)) {
        ++droppedByFrameRatePacer_;
        return;
    }
    if (!picture.displaySurface) return submitPaced(picture.frame);
    auto t = std::chrono::nanoseconds(int64_t(deadline.seconds() * 1e9));
    if (lastEncodedDisplayPTS_ && t <= *lastEncodedDisplayPTS_) t = *lastEncodedDisplayPTS_ + kMinimumStep;
    submitPacedSurface(picture.frame, t);
}

void KGVideoPipeline::encodeFrame(const VideoFrame& frame) {
    ++inFlightEncodeFrames_;
    const VideoEncodeResult result = encoder_->encode(frame);
    if (result == VideoEncodeResult::accepted) {
        ++streamStats_.submitted;
        return;
    }
    inFlightEncodeFrames_ = std::max<int64_t>(0, inFlightEncodeFrames_ - 1);
    // Turned away: it waits for the encoder's next output, unless a newer picture comes first.
    if (result == VideoEncodeResult::busy) replacePending({frame, false, true});
}

void KGVideoPipeline::encoderOutput(VideoEncoderOutput output) {
    inFlightEncodeFrames_ = std::max<int64_t>(0, inFlightEncodeFrames_ - 1);
    // The encoder is free: a picture it turned away starts before this output is packed and sent.
    if (running_ && encoder_ && pending_ && pending_->waitsForEncoder) {
        VideoFrame frame = std::move(pending_->frame);
        pending_.reset();
        ++pendingGeneration_;
        // The output below will wait on the link: it counts against the budget already.
        const int64_t packets = pendingVideoPackets_ + (output.frame ? 1 : 0);
        if (KGVideoQueueBudget::canEncode(packets, inFlightEncodeFrames_,
                                          KGVideoQueueBudget::maxPendingVideoPackets(),
                                          KGVideoQueueBudget::maxInFlightEncodeFrames()))
            encodeFrame(frame);
        else
            ++droppedBeforeEncodeFrames_;
    }
    if (!output.frame) return;
    streamStats_.recordEncoded(encodeMilliseconds(output));
    handleEncoded(*output.frame);
}

void KGVideoPipeline::sendAcknowledgementOnce() {
    if (ackSent_) return;
    ackSent_ = true;
    if (auto ack = KGVideoPackets::acknowledgement(config_.displayName, config_.displayID))
        config_.connection->send(std::move(*ack), NetContentContext::defaultMessage, true,
                                 NetSendCompletion::idempotent());
    if (config_.onFirstFrame) config_.onFirstFrame();
}

void KGVideoPipeline::handleEncoded(const EncodedVideoFrame& frame) {
    if (!running_ || !config_.connection) return;
    sendAcknowledgementOnce();
    if (frame.keyFrame && encoder_) {
        const auto& sets = encoder_->parameterSets();
        auto packet = KGVideoPackets::parameterSets(
            config_.codecType, sets.units.size(),
            [&](size_t index) -> std::optional<std::span<const uint8_t>> { return sets.units[index]; });
        if (packet)
            config_.connection->send(std::move(*packet), NetContentContext::defaultMessage, true,
                                     NetSendCompletion::idempotent());
    }
    // The units go once, length-prefixed, straight into a pooled buffer.
    const size_t payloadSize = frame.lengthPrefixedSize();
    if (payloadSize == 0 || payloadSize >= KGMonitorProtocol::kMaxPacketLength) return;
    std::vector<uint8_t> packet = pool_->takePacket(KGMonitorPacketType::videoFrame, payloadSize);
    for (const auto& range : frame.units) {
        const auto bytes = frame.unit(range);
        appendBE32(packet, static_cast<uint32_t>(bytes.size()));
        packet.insert(packet.end(), bytes.begin(), bytes.end());
    }
    sendFramePacket(std::move(packet));
}

void KGVideoPipeline::sendFramePacket(std::vector<uint8_t> packet) {
    ++pendingVideoPackets_;
    std::weak_ptr<KGVideoPipeline> weak = weak_from_this();
    std::weak_ptr<SerialQueue> queue = queue_;
    config_.connection->send(std::move(packet), NetContentContext::defaultMessage, true,
                             pool_->completion([weak, queue](const std::optional<NetError>&) {
                                 auto strongQueue = queue.lock();
                                 if (!strongQueue || weak.expired()) return;
                                 strongQueue->async([weak] {
                                     if (auto self = weak.lock())
                                         self->pendingVideoPackets_ =
                                             std::max<int64_t>(0, self->pendingVideoPackets_ - 1);
                                 });
                             }));
    {
        std::lock_guard guard(lock_);
        ++sentFrames_;
    }
    ++streamStats_.sent;
}

void KGVideoPipeline::sendRawFrame(const VideoFrame& frame) {
    if (!running_ || !frame || !config_.connection) return;
    if (pendingVideoPackets_ >= KGVideoQueueBudget::maxPendingVideoPackets()) {
        ++droppedBeforeEncodeFrames_;
        return;
    }
    const AVFrame& picture = *frame.picture;
    if (frame.format() != VideoPixelFormat::nv12 || !picture.data[0] || !picture.data[1] ||
        picture.linesize[0] <= 0 || picture.linesize[1] <= 0)
        return;
    const uint32_t width = uint32_t(picture.width);
    const uint32_t height = uint32_t(picture.height);
    const uint32_t lumaStride = uint32_t(picture.linesize[0]);
    const uint32_t chromaStride = uint32_t(picture.linesize[1]);
    const uint32_t chromaRows = (height + 1) / 2;
    const size_t lumaBytes = size_t(lumaStride) * height;
    const size_t chromaBytes = size_t(chromaStride) * chromaRows;
    const size_t payloadSize = 17 + lumaBytes + chromaBytes;
    if (payloadSize >= KGMonitorProtocol::kMaxPacketLength) return;

    sendAcknowledgementOnce();
    std::vector<uint8_t> packet = pool_->takePacket(KGMonitorPacketType::rawFrame, payloadSize);
    packet.push_back(1);
    appendBE32(packet, width);
    appendBE32(packet, height);
    appendBE32(packet, lumaStride);
    appendBE32(packet, chromaStride);
    packet.insert(packet.end(), picture.data[0], picture.data[0] + lumaBytes);
    packet.insert(packet.end(), picture.data[1], picture.data[1] + chromaBytes);
    ++streamStats_.submitted;
    sendFramePacket(std::move(packet));
}

} // namespace lumivane
