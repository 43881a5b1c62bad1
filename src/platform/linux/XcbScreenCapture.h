#pragma once
#include "platform/CaptureStreamCore.h"
#include "platform/ScreenCapture.h"
#include "platform/linux/ScreenConverter.h"
#include "platform/linux/XcbScreenReader.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace lumivane {

// Captures the root window of an X display: a capture thread sleeps on the X connection until DAMAGE
// says something was drawn and then reads the screen into shared memory as soon as the drawing has
// settled (a burst of small drawings is read once; no sooner than the configured interval after the
// previous read); it also looks at the pointer once per interval. A
// conversion thread turns each read into a pool picture and delivers it, so reading frame n+1
// overlaps converting frame n.
class XcbScreenCaptureStream final : public ScreenCaptureStream {
public:
    XcbScreenCaptureStream(const ScreenCaptureConfiguration& configuration, ScreenCaptureOutput output);
    ~XcbScreenCaptureStream() override;

    bool start(std::string& error) override;
    void stop() override;
    Counters counters() const override { return delivery_.counters(); }
    const ScreenCaptureConfiguration& configuration() const override { return configuration_; }

private:
    struct Job {
        int slot = 0;
        std::shared_ptr<AVFrame> picture;
        std::chrono::nanoseconds captureTime{0};
        CaptureStageTimes stages;
        std::optional<XcbCursorPicture> cursor;
        std::vector<ScreenRect> parts; // what changed since the picture last held the screen
        bool whole = true;
    };
    void captureLoop();
    void convertLoop();
    // One look at the screen and the pointer, reading when the pointer moved or a drawing is due;
    // false when the stream must end. `read` tells whether the screen was read. `noticed`: when the
    // drawing waiting to be read was first noticed.
    bool tick(std::string& error, bool drawingDue, std::optional<std::chrono::nanoseconds> noticed,
              bool& read);
    // Whether a read now would have a slot and the conversion thread free for it.
    bool canRead();
    // Sleeps until the X connection has events, the conversion thread frees up, stop() or `until`.
    void waitForWork(std::chrono::nanoseconds until);
    void wake();
    void compositeCursor(uint8_t* pixels, const XcbCursorPicture& cursor) const;
    // Which parts of `picture` need converting for the read just made; records what it will hold.
    void planConversion(const AVFrame* picture, std::vector<ScreenRect> changed,
                        const std::optional<XcbCursorPicture>& cursor, Job& job);

    ScreenCaptureConfiguration configuration_;
    CaptureDelivery delivery_;
    std::unique_ptr<XcbScreenReader> reader_;
    std::unique_ptr<ScreenConverter> converter_;
    std::shared_ptr<CapturePicturePool> pool_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Job> job_; // handed from the capture to the conversion thread
    bool slotBusy_[XcbScreenReader::kSlots] = {false, false};
    bool running_ = false;
    bool stopped_ = false; // the threads must end
    bool stopCalled_ = false;
    bool convertEnded_ = false;
    int nextSlot_ = 0;
    std::optional<XcbCursorPicture> lastCursor_;
    // Pictures rotate through the pool, so each is brought up to date with everything drawn since
    // it last held the screen: the changes of recent reads, and which read each picture holds.
    int64_t reads_ = 0;
    std::deque<std::pair<int64_t, std::vector<ScreenRect>>> changes_;
    std::map<const AVFrame*, int64_t> pictureReads_; // guarded by mutex_
    // How long a read and its conversion take, smoothed: a gated read starts that much before the
    // picture is wanted.
    std::atomic<int64_t> readAndConvertNs_{0};
    int wakeFd_ = -1; // an eventfd: stop(), the conversion thread and the read gate wake the capture thread
    std::thread captureThread_, convertThread_;
};

class XcbScreenCapture final : public ScreenCapture {
public:
    std::unique_ptr<ScreenCaptureStream> makeStream(const ScreenCaptureConfiguration& configuration,
                                                    ScreenCaptureOutput output) override;
};

} // namespace lumivane
