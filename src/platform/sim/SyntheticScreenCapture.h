#pragma once
#include "platform/CaptureStreamCore.h"
#include "platform/ScreenCapture.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace lumivane {

// Shared between the synthetic capture service and its streams, so a test can steer streams that
// code under test made.
struct SyntheticCaptureControl {
    std::mutex mutex;
    bool paused = false;    // streams report idle instead of frames
    std::string startError; // non-empty: start() fails with it
    std::string stopError;  // non-empty: running streams stop with it
};

// A moving test pattern at any size, without an X server: a gradient with a bar that moves every
// frame, and the frame's capture time written in as large black and white blocks
// (CaptureTimeCode) that survive encoding.
class SyntheticScreenCaptureStream final : public ScreenCaptureStream {
public:
    SyntheticScreenCaptureStream(const ScreenCaptureConfiguration& configuration, ScreenCaptureOutput output,
                                 std::shared_ptr<SyntheticCaptureControl> control);
    ~SyntheticScreenCaptureStream() override;

    bool start(std::string& error) override;
    void stop() override;
    Counters counters() const override { return delivery_.counters(); }
    const ScreenCaptureConfiguration& configuration() const override { return configuration_; }

private:
    void run();
    void draw(AVFrame& picture, int64_t step, std::chrono::nanoseconds captureTime);

    ScreenCaptureConfiguration configuration_;
    CaptureDelivery delivery_;
    std::shared_ptr<SyntheticCaptureControl> control_;
    std::shared_ptr<CapturePicturePool> pool_;
    std::shared_ptr<AVFrame> background_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool running_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

class SyntheticScreenCapture final : public ScreenCapture {
public:
    std::unique_ptr<ScreenCaptureStream> makeStream(const ScreenCaptureConfiguration& configuration,
                                                    ScreenCaptureOutput output) override;

    void setPaused(bool paused);
    void setStartError(std::string error);
    // Every running stream stops by itself with this error at its next tick.
    void stopStreamsWithError(std::string error);

private:
    std::shared_ptr<SyntheticCaptureControl> control_ = std::make_shared<SyntheticCaptureControl>();
};

} // namespace lumivane
