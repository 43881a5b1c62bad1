#pragma once
#include "platform/CaptureStreamCore.h"
#include "platform/ScreenCapture.h"
#include "platform/wayland/PipeWireChangedParts.h"
#include "platform/wayland/PipeWireDmaBuf.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

struct pw_thread_loop;
struct pw_context;
struct pw_core;
struct pw_stream;
struct pw_registry;
struct pw_buffer;
struct spa_source;
struct spa_pod;
struct spa_buffer;

namespace lumivane {

class ScreenConverter;

// The pointer as the compositor reports it beside the pictures (cursor metadata), in the stream's
// pixels. Reported when it moves or changes visibility.
struct PipeWireCursor {
    bool visible = false;
    int x = 0, y = 0;
    int streamWidth = 0, streamHeight = 0; // the size of the pictures it lies in
};

// Reads one PipeWire video node (a compositor's screen cast) on PipeWire's own thread loop and
// delivers pictures the way the X capture does: converted into the stream's pool pictures, at most
// one per configured interval and not long before the configuration's read gate wants one, through
// CaptureDelivery. The format offered is 32-bit BGRx/BGRA, as linear DMA-BUF (mapped and read
// under the kernel's sync) or in shared memory (memfd or plain memory), at the configuration's size
// and rate; with `fixedSize`
// exactly that size is offered (a virtual monitor takes its size from it), otherwise the producer
// chooses and the picture is scaled into the configured size (mirroring an existing monitor).
class PipeWireScreenCaptureStream final : public ScreenCaptureStream {
public:
    PipeWireScreenCaptureStream(uint32_t node, bool fixedSize,
                                const ScreenCaptureConfiguration& configuration, ScreenCaptureOutput output);
    ~PipeWireScreenCaptureStream() override;

    bool start(std::string& error) override;
    void stop() override;
    Counters counters() const override { return delivery_.counters(); }
    const ScreenCaptureConfiguration& configuration() const override { return configuration_; }

    // Offers a new size and rate (a new display profile); the pictures that follow have that size
    // once the producer took it.
    bool renegotiate(int width, int height, std::chrono::nanoseconds minimumFrameInterval,
                     std::string& error);
    // The producer's picture size of the format last agreed; 0 x 0 before one was.
    std::pair<int, int> sourceSize() const;
    // The size a virtual monitor is offered, when it differs from the pictures': they are then
    // scaled into the configured size, and renegotiate() changes the monitor's size only. Set
    // before start(), with `fixedSize`.
    void setMonitorSize(int width, int height);
    // Reads through this PipeWire connection (one the desktop portal opened) instead of the
    // default daemon; the stream owns the descriptor. Set before start().
    void setRemote(int fd);
    // Runs on PipeWire's thread; set before start().
    void setCursorHandler(std::function<void(const PipeWireCursor&)> handler) {
        onCursor_ = std::move(handler);
    }
    // Hears the producer's picture size of each format agreed, on PipeWire's thread; set before start().
    void setSizeHandler(std::function<void(int width, int height)> handler) { onSize_ = std::move(handler); }
    // For a producer that sends a picture only when something paints its screen (the compositor's
    // virtual monitor): while no picture came since the format was agreed, the stream is paused and
    // resumed every kFirstPictureWait, which has the producer paint its whole screen anew. Set before
    // start().
    void setAsksForFirstPicture(bool asks) { asksForFirstPicture_ = asks; }
    static constexpr std::chrono::milliseconds kFirstPictureWait{500};

    // PipeWire's callbacks (C), not for callers.
    struct Events;

private:
    bool connectStream(std::string& error);
    void onFormat(const spa_pod* format);
    void onProcess();
    void onTimer();
    // Once a second: a still screen (the compositor sends nothing while nothing changes) is told
    // from a stalled cast by the stream's state and by PipeWire answering a sync in time.
    void onQuietLook();
    void onCoreDone(int seq);
    // Arms or disarms the wait for the first picture since the format was agreed.
    void followFirstPicture();
    void onFirstPictureLate();
    // Hands the held picture on once it is due, or sets the timer for then.
    void deliverWhenDue();
    // Converts the buffer's picture, hands it on and gives the buffer back.
    void deliver(pw_buffer* buffer, std::chrono::nanoseconds now);
    // Gives back the picture held for its turn (and, with `all`, the one kept for comparison).
    void returnHeld(bool all = false);
    // The parts of the buffer's picture that changed since the last one handed on; none: unknown.
    std::optional<std::vector<ScreenRect>> changedSinceLast(spa_buffer* buffer) const;
    void onStateChanged(int state, const char* message);
    void onCoreError(const char* message);
    void endByItself(const std::string& error);
    void readCursor(spa_buffer* buffer);
    void onAddBuffer(pw_buffer* buffer);
    void onRemoveBuffer(pw_buffer* buffer);

    const uint32_t node_;
    const bool fixedSize_;
    int remoteFd_ = -1;
    std::optional<std::pair<int, int>> monitorSize_;
    ScreenCaptureConfiguration configuration_;
    CaptureDelivery delivery_;
    std::function<void(const PipeWireCursor&)> onCursor_;
    std::function<void(int, int)> onSize_;
    PipeWireCursor lastCursor_;

    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_stream* stream_ = nullptr;
    pw_registry* registry_ = nullptr;    // tells when the node goes away
    spa_source* timer_ = nullptr;        // hands on a held picture when its turn comes
    spa_source* gateOpened_ = nullptr;   // the consumer wants a picture now
    spa_source* quietLook_ = nullptr;    // looks for stillness once a second
    spa_source* firstPicture_ = nullptr; // asks again for a picture that did not come
    bool asksForFirstPicture_ = false;
    std::unique_ptr<Events> events_;

    // Below: touched on PipeWire's thread, and under the loop's lock elsewhere.
    std::unique_ptr<ScreenConverter> converter_;
    std::shared_ptr<CapturePicturePool> pool_;
    int sourceWidth_ = 0, sourceHeight_ = 0;
    bool dmaBuf_ = false; // the agreed format's pictures come as linear DMA-BUF
    std::unordered_map<pw_buffer*, std::unique_ptr<DmaBufMapping>> dmaBufs_; // mapped by us
    bool running_ = false;
    int streamState_ = 0;             // the stream's pw_stream_state
    bool processedSinceLook_ = false; // buffers came since the last quiet look
    bool pictureSinceFormat_ = false; // a picture came since the format was last agreed
    bool firstPictureAsked_ = false;  // logged once a stream asked again
    int syncPending_ = -1;            // the sync PipeWire has not answered yet; -1: none
    std::atomic<bool> started_{false}, ended_{false};
    std::vector<pw_buffer*> dequeued_;         // the buffers one process() took, oldest first
    std::vector<spa_buffer*> dequeuedBuffers_; // and their pictures
    pw_buffer* held_ = nullptr;                // the newest picture, come too soon after the last one
    pw_buffer* last_ = nullptr; // the picture last handed on, kept to see what the next one changed
    ChangedPartsHistory history_;
    std::chrono::nanoseconds lastDelivery_{0};
    std::chrono::nanoseconds convertTakes_{0}; // a picture's conversion, on average
    int64_t sequence_ = 0;
    mutable std::mutex sizeMutex_;
};

} // namespace lumivane
