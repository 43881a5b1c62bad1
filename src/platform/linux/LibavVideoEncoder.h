#pragma once
#include "platform/VideoEncoder.h"
#include "platform/linux/LibavEncoderTable.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

extern "C" {
struct AVBufferRef;
struct AVCodecContext;
struct SwsContext;
}

namespace lumivane {

// An opened libavcodec encoder without a thread: one frame in, its packets out. The probe uses it
// directly; LibavVideoEncoder runs it on its own thread.
class LibavEncoderSession {
public:
    ~LibavEncoderSession();
    LibavEncoderSession(const LibavEncoderSession&) = delete;
    LibavEncoderSession& operator=(const LibavEncoderSession&) = delete;

    // Absent, with `error`, when the encoder is missing or will not open (for VAAPI: no device).
    static std::unique_ptr<LibavEncoderSession>
    open(const LibavEncoderChoice& choice, const VideoEncoderSettings& settings, std::string& error);

    // Encodes one frame (converted first when its format or size is not the encoder's) and
    // returns the packets that came out; an error leaves `error` set.
    std::vector<std::shared_ptr<AVPacket>> encode(const AVFrame& frame, bool forceKeyFrame, int64_t pts,
                                                  std::string& error);

    const LibavEncoderChoice& choice() const { return choice_; }
    const VideoParameterSets& parameterSets() const { return parameterSets_; }

private:
    explicit LibavEncoderSession(const LibavEncoderChoice& choice) : choice_(choice) {}
    const AVFrame* prepareInput(const AVFrame& frame, std::string& error);

    LibavEncoderChoice choice_;
    AVCodecContext* context_ = nullptr;
    AVBufferRef* device_ = nullptr;
    AVFrame* sendFrame_ = nullptr; // the reference handed to the encoder
    AVFrame* converted_ = nullptr; // only when the input needs converting
    AVFrame* hardware_ = nullptr;  // VAAPI surface
    SwsContext* converter_ = nullptr;
    VideoParameterSets parameterSets_;
};

// The encoder stand-in: a session on a thread of its own that takes one frame at a time.
class LibavVideoEncoder final : public VideoEncoder {
public:
    LibavVideoEncoder(std::unique_ptr<LibavEncoderSession> session, const VideoEncoderSettings& settings,
                      OutputHandler onOutput);
    ~LibavVideoEncoder() override;

    VideoEncodeResult encode(const VideoFrame& frame) override;
    void requestKeyFrame() override;
    void stop() override;
    const VideoEncoderSettings& settings() const override { return settings_; }
    const VideoParameterSets& parameterSets() const override { return session_->parameterSets(); }
    VideoPixelFormat inputFormat() const override { return session_->choice().input; }
    std::string name() const override { return session_->choice().name; }

private:
    struct Submitted {
        VideoFrame frame;
        std::chrono::nanoseconds submitTime;
        bool keyFrame;
    };
    void run();
    std::vector<VideoEncoderOutput> encodeOne(Submitted& item);

    std::unique_ptr<LibavEncoderSession> session_;
    std::optional<LiveSoftwareStream> live_; // not for a hardware encoder
    VideoEncoderSettings settings_;
    OutputHandler onOutput_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Submitted> next_; // the frame taken, until the encoder thread starts on it
    bool busy_ = false;             // a frame is taken and its outputs are not all handed over
    bool keyFrameRequested_ = false;
    bool stopping_ = false;
    int64_t nextPts_ = 0;
    std::thread thread_;
};

} // namespace lumivane
