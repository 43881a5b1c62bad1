#include "StreamRecorder.h"

#include "PngWriter.h"
#include "link/KGMonitorRecords.h"
#include "platform/UnifiedLog.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <algorithm>
#include <cstdio>

namespace lumivane::testreceiver {

StreamRecorder::StreamRecorder(const TestReceiverOptions& options, TestReceiverSummary& summary, Log log)
    : options_(options), summary_(summary), log_(std::move(log)),
      decoder_([this](const AVFrame& frame) { onPicture(frame, pictureFormat_); }) {
    // Gaps and rates describe the stream of the connection at hand.
    summary_.fps = 0;
    summary_.steadyFps = 0;
    summary_.bitRate = 0;
    summary_.gaps = 0;
    summary_.maxGapMs = 0;
}

void StreamRecorder::violation(std::string text) {
    if (log_) log_("stream rule broken: " + text);
    summary_.addViolation(std::move(text));
}

StreamRecorder::Outcome StreamRecorder::handle(KGMonitorPacketType type, std::span<const uint8_t> payload,
                                               Clock::time_point now) {
    Outcome outcome;
    switch (type) {
    case KGMonitorPacketType::hello:
        onHello(payload);
        outcome.hello = true;
        break;
    case KGMonitorPacketType::createSessionAck:
        onAcknowledgement(payload);
        break;
    case KGMonitorPacketType::uiLanguageUpdate:
        controlRecord<KGMonitorUILanguageUpdate>(payload, "language update");
        break;
    case KGMonitorPacketType::videoParameterSets:
        onParameterSets(payload);
        break;
    case KGMonitorPacketType::videoFrame:
        onFrame(payload, now);
        break;
    case KGMonitorPacketType::rawFrame:
        onRawFrame(payload, now);
        break;
    case KGMonitorPacketType::audio:
        ++summary_.soundPackets;
        summary_.soundBytes += payload.size();
        if (payload.size() % 4 != 0)
            violation("sound packet of " + std::to_string(payload.size()) +
                      " bytes is not whole 16-bit stereo frames");
        break;
    case KGMonitorPacketType::heartbeat:
        onHeartbeat(payload);
        break;
    case KGMonitorPacketType::teardown:
        ++summary_.teardowns;
        if (auto teardown = KGMonitorTeardown::decode(payload)) {
            summary_.teardownReceived = teardown->reason;
            if (log_) log_("teardown from the sender: " + logSafeField(teardown->reason));
        } else {
            violation("undecodable teardown");
        }
        outcome.teardown = true;
        break;
    case KGMonitorPacketType::cursor:
        ++summary_.pointerPackets;
        if (!KGMonitorCursor::decode(payload)) violation("undecodable pointer update");
        break;
    case KGMonitorPacketType::cursorImage:
        onPointerImage(payload);
        break;
    case KGMonitorPacketType::inputEvent:
        controlRecord<KGMonitorInputEvent>(payload, "input event");
        break;
    case KGMonitorPacketType::inputControlMode:
        controlRecord<KGMonitorInputControlMode>(payload, "input control mode");
        break;
    case KGMonitorPacketType::brightness:
        controlRecord<KGMonitorBrightness>(payload, "brightness");
        break;
    case KGMonitorPacketType::clipboard:
        controlRecord<KGMonitorClipboard>(payload, "clipboard");
        break;
    case KGMonitorPacketType::volume:
        controlRecord<KGMonitorVolume>(payload, "volume");
        break;
    case KGMonitorPacketType::displayTweaks:
        controlRecord<KGMonitorDisplayTweaks>(payload, "display tweaks");
        break;
    case KGMonitorPacketType::connectionProbe:
        ++summary_.fillerPackets;
        summary_.fillerBytes += payload.size();
        break;
    default:
        violation(std::string("unexpected ") + std::string(packetTypeName(type)) + " packet from the sender");
        break;
    }
    return outcome;
}

template <typename Record>
void StreamRecorder::controlRecord(std::span<const uint8_t> payload, const char* what) {
    ++summary_.controlPackets;
    summary_.addControl(what, payload);
    if (!Record::decode(payload)) violation(std::string("undecodable ") + what);
}

void StreamRecorder::onHello(std::span<const uint8_t> payload) {
    auto hello = KGMonitorHelloReceiver::decode(payload);
    if (!hello) {
        violation("undecodable hello");
        return;
    }
    ++summary_.hellos;
    summary_.addControl("hello", payload);
    summary_.senderName = hello->senderName;
    summary_.codec = hello->codec;
    if (log_) log_("hello from \"" + logSafeField(hello->senderName) + "\"");
}

void StreamRecorder::onAcknowledgement(std::span<const uint8_t> payload) {
    ++summary_.acknowledgements;
    auto ack = KGMonitorCreateSessionAck::decode(payload);
    if (!ack)
        violation("undecodable acknowledgement");
    else if (!ack->accepted)
        violation("acknowledgement that does not accept");
    if (acknowledged_) violation("second acknowledgement on one connection");
    acknowledged_ = true;
}

void StreamRecorder::checkAcknowledged(const char* what) {
    if (!acknowledged_) violation(std::string(what) + " before the acknowledgement");
}

void StreamRecorder::onParameterSets(std::span<const uint8_t> payload) {
    ++summary_.parameterSets;
    checkAcknowledged("parameter sets");
    std::string error;
    auto sets = ParameterSets::parse(payload, error);
    if (!sets) {
        violation(error);
        return;
    }
    if (streamCodec_ && *streamCodec_ != sets->codec) {
        if (log_) log_(std::string("codec changed to ") + videoCodecName(sets->codec));
    }
    streamCodec_ = sets->codec;
    setsPending_ = true;
    if (!options_.decodeVideo) return;
    if (!decoder_.setParameterSets(*sets, error)) {
        ++summary_.decodeErrors;
        summary_.lastError = error;
    }
}

void StreamRecorder::onFrame(std::span<const uint8_t> payload, Clock::time_point now) {
    ++summary_.frames;
    frameArrived_ = now;
    markVideo(payload.size(), now);
    checkAcknowledged("video frame");
    std::string error;
    auto units = splitLengthPrefixed(payload, error);
    if (!units) {
        violation(error);
        return;
    }
    if (!streamCodec_) {
        violation("video frame before any parameter sets");
        return;
    }
    if (setsPending_) {
        ++summary_.keyFrames;
    } else if (containsKeyPicture(*streamCodec_, *units)) {
        violation("key frame without parameter sets in front");
    }
    setsPending_ = false;
    if (!options_.decodeVideo || !decoder_.hasDecoder()) return;
    pictureFormat_ = videoCodecName(*streamCodec_);
    if (!decoder_.decodeFrame(*units, error)) {
        ++summary_.decodeErrors;
        summary_.lastError = error;
    }
}

void StreamRecorder::onRawFrame(std::span<const uint8_t> payload, Clock::time_point now) {
    ++summary_.rawFrames;
    markVideo(payload.size(), now);
    checkAcknowledged("raw frame");
    std::string error;
    auto header = RawFrameHeader::parse(payload, error);
    if (!header) {
        violation(error);
        return;
    }
    if (!options_.decodeVideo) return;
    pictureFormat_ = "NV12";
    decoder_.deliverRaw(*header, payload);
}

void StreamRecorder::markVideo(size_t bytes, Clock::time_point now) {
    ++videoFrames_;
    summary_.videoBytes += bytes;
    streamBytes_ += bytes;
    if (!firstVideoAt_) firstVideoAt_ = now;
    if (lastVideoAt_) {
        const double gapMs = std::chrono::duration<double, std::milli>(now - *lastVideoAt_).count();
        if (gapMs > double(options_.gapThreshold.count())) ++summary_.gaps;
        if (gapMs > summary_.maxGapMs) summary_.maxGapMs = gapMs;
    }
    lastVideoAt_ = now;
    const auto second =
        size_t(std::chrono::duration_cast<std::chrono::seconds>(now - *firstVideoAt_).count());
    if (second < 24 * 3600) {
        if (perSecond_.size() <= second) perSecond_.resize(second + 1, 0);
        ++perSecond_[second];
        // The whole seconds only: the one under way is not over.
        std::vector<uint32_t> busy;
        for (size_t i = 0; i < second; ++i)
            if (perSecond_[i] > 0) busy.push_back(perSecond_[i]);
        if (!busy.empty()) {
            std::nth_element(busy.begin(), busy.begin() + ptrdiff_t(busy.size() / 2), busy.end());
            summary_.steadyFps = busy[busy.size() / 2];
        }
    }
    const double span = std::chrono::duration<double>(now - *firstVideoAt_).count();
    if (span > 0) {
        summary_.fps = double(videoFrames_ - 1) / span;
        summary_.bitRate = double(streamBytes_) * 8.0 / span;
    }
}

void StreamRecorder::onPicture(const AVFrame& frame, const char* format) {
    ++summary_.decodedFrames;
    summary_.decodedWidth = frame.width;
    summary_.decodedHeight = frame.height;
    summary_.decodedFormat = format;
    if (options_.onPicture) options_.onPicture(frame);
    if (options_.onTimedPicture) options_.onTimedPicture(frame, frameArrived_);
    if (!options_.pngDir) return;
    const uint64_t index = summary_.decodedFrames;
    const bool wanted = index == 1 || (options_.pngEvery > 0 && (index - 1) % options_.pngEvery == 0);
    if (!wanted) return;
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(index));
    std::string error;
    if (PngWriter::write(frame, *options_.pngDir / name, error)) {
        ++summary_.pngsWritten;
    } else {
        summary_.lastError = "PNG not written: " + error;
        if (log_) log_(summary_.lastError);
    }
}

void StreamRecorder::onHeartbeat(std::span<const uint8_t> payload) {
    auto beat = KGMonitorHeartbeat::decode(payload);
    if (!beat) {
        violation("undecodable heartbeat");
        return;
    }
    ++summary_.heartbeats;
    if (!summary_.firstHeartbeat) summary_.firstHeartbeat = beat->sequence;
    if (lastBeat_ && beat->sequence != *lastBeat_ + 1) ++summary_.heartbeatOutOfOrder;
    lastBeat_ = beat->sequence;
    summary_.lastHeartbeat = beat->sequence;
}

void StreamRecorder::onPointerImage(std::span<const uint8_t> payload) {
    ++summary_.pointerImages;
    if (payload.size() < 16) {
        violation("pointer picture shorter than its header");
        return;
    }
    const size_t width = size_t(payload[4]) << 8 | payload[5];
    const size_t height = size_t(payload[6]) << 8 | payload[7];
    if (payload.size() != 16 + width * height * 4)
        violation("pointer picture whose pixels do not match its size");
}

} // namespace lumivane::testreceiver
