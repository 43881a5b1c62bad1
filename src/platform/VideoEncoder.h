#pragma once
#include "platform/VideoFrame.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

extern "C" {
struct AVPacket;
}

namespace lumivane {

enum class VideoCodec { h264, hevc };

const char* videoCodecName(VideoCodec codec);
// The four-character codes the session names codecs by: 'avc1' and 'hvc1'.
uint32_t videoCodecType(VideoCodec codec);
// The cores this process may run on (its affinity), which software encoders spread over.
int usableCoreCount();

// Marks a stream encoded in software as live for as long as the mark exists: such a stream takes
// the cores, and work that can wait (measuring encoders) waits for it.
class LiveSoftwareStream {
public:
    LiveSoftwareStream();
    ~LiveSoftwareStream();
    LiveSoftwareStream(const LiveSoftwareStream&) = delete;
    LiveSoftwareStream& operator=(const LiveSoftwareStream&) = delete;
    // How many are live in this process.
    static int count();
};

// How one stream is encoded: the preset's numbers (the session fills them from its preset table).
struct VideoEncoderSettings {
    VideoCodec codec = VideoCodec::h264;
    int width = 1920;
    int height = 1080;
    int framesPerSecond = 60;
    int64_t averageBitRate = 30'000'000;
    int maxKeyFrameInterval = 60;
    int maxKeyFrameIntervalDurationSeconds = 1;
    int maxFrameDelayCount = 0;
    bool prioritizeEncodingSpeed = true;
};

// The parameter sets of a stream, read from the encoder's global header: H.264 SPS, PPS; HEVC
// VPS, SPS, PPS. Each is one NAL unit without start code or length.
struct VideoParameterSets {
    VideoCodec codec = VideoCodec::h264;
    std::vector<std::vector<uint8_t>> units;
};

// One NAL unit inside an encoded packet's bytes.
struct NalUnitRange {
    size_t offset = 0;
    size_t size = 0;
};

// One encoded frame as the encoder produced it. The bytes stay in the encoder's packet; `units`
// lists the frame's NAL units in order, without start codes and without in-band parameter sets,
// so the frame can be written once, length-prefixed, into a buffer the caller owns.
struct EncodedVideoFrame {
    std::shared_ptr<AVPacket> packet;
    std::vector<NalUnitRange> units;
    bool keyFrame = false;
    // The captured frame's capture time and sequence, carried through.
    std::chrono::nanoseconds captureTime{0};
    int64_t sequence = 0;
    // System uptime when the frame was handed to the encoder, when the encoder began on it and
    // when it came out.
    std::chrono::nanoseconds submitTime{0};
    std::chrono::nanoseconds startTime{0};
    std::chrono::nanoseconds outputTime{0};
    // The captured frame's stages before the encoder, carried through.
    CaptureStageTimes stages;

    std::span<const uint8_t> unit(const NalUnitRange& range) const;
    // Bytes the length-prefixed form takes: 4 + size for each unit.
    size_t lengthPrefixedSize() const;
    // Writes each unit as a 4-byte big-endian length and its bytes; returns the bytes written,
    // or 0 (writing nothing) when `out` is shorter than lengthPrefixedSize().
    size_t writeLengthPrefixed(std::span<uint8_t> out) const;
    std::vector<uint8_t> lengthPrefixed() const;
};

// What the encoder hands back for each submitted frame: a frame, or an error for a frame it
// could not encode (then `frame` is empty).
struct VideoEncoderOutput {
    std::optional<EncodedVideoFrame> frame;
    std::string error;
    // The submitted frame's times, also when encoding failed.
    std::chrono::nanoseconds captureTime{0};
    std::chrono::nanoseconds submitTime{0};
};

// What became of a frame handed to an encoder.
enum class VideoEncodeResult {
    accepted, // it is being encoded; its output follows
    busy,     // turned away: the encoder is still on an earlier frame
    stopped,  // the encoder is stopped (or the frame is empty)
};

// One compression session, as a real-time hardware encoder works: it takes a frame only when it
// can start on it at once and turns away frames that come while it is busy, so a slow encoder costs
// frames rather than a queue of waiting ones. Frames are encoded on the encoder's own thread;
// outputs come back on that thread, one per accepted frame, and the encoder is free again by the
// time the last output of a frame is handed over.
class VideoEncoder {
public:
    using OutputHandler = std::function<void(VideoEncoderOutput output)>;

    virtual ~VideoEncoder() = default;
    // Hands one frame over; returns at once.
    virtual VideoEncodeResult encode(const VideoFrame& frame) = 0;
    // Makes the next submitted frame a key frame.
    virtual void requestKeyFrame() = 0;
    // Ends the output thread; frames still queued are dropped without output. No handler call
    // runs after it returns; never call it from the handler. The destructor calls it.
    virtual void stop() = 0;

    virtual const VideoEncoderSettings& settings() const = 0;
    virtual const VideoParameterSets& parameterSets() const = 0;
    // The input layout the encoder reads without converting; the capture should produce it.
    virtual VideoPixelFormat inputFormat() const = 0;
    // The libavcodec encoder in use: "h264_vaapi", "hevc_vaapi", "libx264" or "libx265".
    virtual std::string name() const = 0;
};

// The encoder service: makes encoders and answers, per codec and size, whether one can be made.
class VideoEncoderFactory {
public:
    virtual ~VideoEncoderFactory() = default;
    // Absent, with `error`, when no encoder for the codec can be opened at the settings.
    virtual std::unique_ptr<VideoEncoder> makeEncoder(const VideoEncoderSettings& settings,
                                                      VideoEncoder::OutputHandler onOutput,
                                                      std::string& error) = 0;
    // Whether an encoder for the codec can encode at width x height; the answer is cached per
    // codec and size for the life of the factory.
    virtual bool canEncode(VideoCodec codec, int width, int height) = 0;
    // The encoder canEncode found for the codec and size ("hevc_vaapi", "libx265", ...), empty when
    // none works; lets a caller tell a hardware encoder from a software one (libx265 does not keep
    // up with large sizes in real time).
    virtual std::string encoderName(VideoCodec codec, int width, int height) {
        return canEncode(codec, width, height) ? "encoder" : "";
    }

    // Whether the encoder canEncode found for the codec and size is a hardware one.
    virtual bool isHardware(VideoCodec codec, int width, int height) {
        return encoderName(codec, width, height).find("_vaapi") != std::string::npos;
    }
    // What the encoder sustains at the settings, in frames a second: `frames` moving synthetic
    // pictures encoded one after another, as the pipeline hands them over, on the calling thread;
    // a run that takes longer than `longest` ends there with the rate of the frames so far (a
    // slow encoder costs no more than that). Absent when no encoder opens. `stop` ends the run
    // early (then absent too).
    virtual std::optional<double> measureRate(const VideoEncoderSettings& settings, int frames,
                                              std::chrono::milliseconds longest,
                                              const std::function<bool()>& stop) {
        (void)settings, (void)frames, (void)longest, (void)stop;
        return std::nullopt;
    }

    static std::shared_ptr<VideoEncoderFactory> current();
    // Returns the previous factory; nullptr goes back to the installed backend.
    static std::shared_ptr<VideoEncoderFactory> setCurrent(std::shared_ptr<VideoEncoderFactory> factory);
};

} // namespace lumivane
