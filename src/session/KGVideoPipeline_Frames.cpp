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
    offer(frame, false, frame.captureTime);
}

void KGVideoPipeline::encodeDisplaySurface(const VideoFrame& frame, std::chrono::nanoseconds displayTime) {
    if (!running_ || !encoder_) return;
    markCaptureFrame();
    auto t = displayTime.count() != 0 ? displayTime : queue_->clock().uptime();
    if (lastEncodedDisplayPTS_ && t <= *lastEncodedDisplayPTS_) t = *lastEncodedDisplayPTS_ + kMinimumStep;
    if (!frame) {
        ++droppedByFrameRatePacer_;
        return;
    }
    offer(frame, true, t);
}

void KGVideoPipeline::replacePending(PendingPicture picture) {
    if (pending_) ++(pending_->paced ? droppedBeforeEncodeFrames_ : droppedByFrameRatePacer_);
    pending_ = std::move(picture);
    ++pendingGeneration_;
}

void KGVideoPipeline::offer(const VideoFrame& frame, bool displaySurface, std::chrono::nanoseconds time) {
    const auto wait = pacer_.holdFor(time);
    replacePending({frame, displaySurface, time, wait.count() == 0});
    if (stageLog_) pending_->frame.stages.queued = queue_->clock().uptime();
    if (pending_->paced) return handOverPending();
    // It goes when its hold ends, on the capture's clock, which is the queue's outside tests; never
    // later than the longest hold from now.
    pending_->time = time + wait;
    const auto left = std::clamp(pending_->time - queue_->clock().uptime(), std::chrono::nanoseconds(0),
                                 pacer_.longestHold());
    std::weak_ptr<KGVideoPipeline> weak = weak_from_this();
    queue_->asyncAfter(left, [weak, generation = pendingGeneration_] {
        if (auto self = weak.lock()) self->pacerWaitEnded(generation);
    });
}

void KGVideoPipeline::pacerWaitEnded(uint64_t generation) {
    if (!running_ || !pending_ || pending_->paced || generation != pendingGeneration_) return;
    pending_->paced = pending_->held = true;
    handOverPending();
}

void KGVideoPipeline::handOverPending() {
    if (!running_ || !pending_ || !pending_->paced) return;
    if (config_.usesRawNV12) {
        // A full link keeps it waiting; a limit of none drops it (sendRawFrame counts it).
        const int64_t limit = KGVideoQueueBudget::maxPendingVideoPackets();
        if (limit > 0 && pendingVideoPackets_ >= limit) return;
        PendingPicture picture = std::move(*pending_);
        pending_.reset();
        pacer_.handedOver(picture.time, picture.held);
        return sendRawFrame(picture.frame);
    }
    if (!encoder_ || !KGVideoQueueBudget::canEncode(pendingVideoPackets_, inFlightEncodeFrames_,
                                                    KGVideoQueueBudget::maxPendingVideoPackets(),
                                                    KGVideoQueueBudget::maxInFlightEncodeFrames()))
        return;
    VideoFrame frame = pending_->frame;
    if (pending_->displaySurface) {
        frame.captureTime = pending_->time;
        if (lastEncodedDisplayPTS_ && frame.captureTime <= *lastEncodedDisplayPTS_)
            frame.captureTime = *lastEncodedDisplayPTS_ + kMinimumStep;
    }
    // Turned away by a busy encoder: it stays pending until the encoder's next output.
    if (encodeFrame(frame) != VideoEncodeResult::accepted) return;
    // The rate counts the pictures that went, not those a newer one replaced while they waited.
    pacer_.handedOver(pending_->time, pending_->held);
    if (pending_->displaySurface) {
        ++displayStreamFrameSequence_;
        lastEncodedDisplayPTS_ = frame.captureTime;
    }
    pending_.reset();
    ++pendingGeneration_;
}

VideoEncodeResult KGVideoPipeline::encodeFrame(const VideoFrame& frame) {
    ++inFlightEncodeFrames_;
    const VideoEncodeResult result = encoder_->encode(frame);
    if (result == VideoEncodeResult::accepted) {
        ++streamStats_.submitted;
        if (encodeTakes_.count() > 0) readGate_->wantedAt(queue_->clock().uptime() + encodeTakes_);
        return result;
    }
    inFlightEncodeFrames_ = std::max<int64_t>(0, inFlightEncodeFrames_ - 1);
    if (result == VideoEncodeResult::stopped) {
        pending_.reset();
        ++pendingGeneration_;
    }
    return result;
}

void KGVideoPipeline::encoderOutput(VideoEncoderOutput output) {
    inFlightEncodeFrames_ = std::max<int64_t>(0, inFlightEncodeFrames_ - 1);
    if (output.frame) {
        const auto milliseconds = encodeMilliseconds(output);
        streamStats_.recordEncoded(milliseconds);
        if (milliseconds) {
            const auto took = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::duration<double, std::milli>(*milliseconds));
            encodeTakes_ = encodeTakes_.count() == 0 ? took : encodeTakes_ + (took - encodeTakes_) / 8;
        }
        handleEncoded(*output.frame);
    }
    // The encoder is free: a picture it turned away goes now, else the capture may read one.
    handOverPending();
    if (inFlightEncodeFrames_ == 0) readGate_->open();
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
    sendFramePacket(std::move(packet), stageLog_ ? &stageLog_->record(frame, payloadSize) : nullptr);
}

void KGVideoPipeline::sendFramePacket(std::vector<uint8_t> packet, KGFrameStageLog::Entry* stages) {
    ++pendingVideoPackets_;
    std::weak_ptr<KGVideoPipeline> weak = weak_from_this();
    std::weak_ptr<SerialQueue> queue = queue_;
    std::function<void()> written;
    // The log outlives the write: the connection's thread may write after the pipeline is gone.
    if (stages)
        written = [log = stageLog_, stages] {
            stages->written.store(Clock::system().uptime().count(), std::memory_order_relaxed);
        };
    config_.connection->send(std::move(packet), NetContentContext::defaultMessage, true,
                             pool_->completion(
                                 [weak, queue](const std::optional<NetError>&) {
                                     auto strongQueue = queue.lock();
                                     if (!strongQueue || weak.expired()) return;
                                     strongQueue->async([weak] {
                                         auto self = weak.lock();
                                         if (!self) return;
                                         self->pendingVideoPackets_ =
                                             std::max<int64_t>(0, self->pendingVideoPackets_ - 1);
                                         self->handOverPending();
                                     });
                                 },
                                 std::move(written)));
    if (stages) stages->sealed = queue_->clock().uptime().count();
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
