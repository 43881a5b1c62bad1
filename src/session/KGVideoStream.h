#pragma once
#include "platform/ScreenCapture.h"
#include "session/KGVideoPipeline.h"

#include <functional>
#include <memory>
#include <string>

namespace lumivane {

class KGCaptureDelegate;
class KGDirectDisplayStreamCapture;

// One running video stream of a session: its pipeline and the capture that feeds it, on either
// path. This is the entry the session's capture start uses once it has chosen the codec and the
// path: start() builds and starts the pipeline synchronously on its queue and then the capture;
// stop() stops the capture and then, synchronously, the pipeline. Both are for the main thread.
class KGVideoStream {
public:
    enum class Path { screenCaptureKit, directStream };

    struct Request {
        std::shared_ptr<QELSecureLink> link;
        KGDisplayCapturePreset preset = KGDisplayCapturePreset::smooth1080p60;
        uint32_t codecType = 0x61766331; // from the codec decision
        bool rawNV12 = false;
        Path path = Path::screenCaptureKit;
        // The captured display: its X display, id and name (the name and id go into the
        // acknowledgement).
        std::string display;
        uint32_t displayID = 0;
        std::string displayName;
        bool hidesPointer = false;
        bool capturesAudio = false; // ScreenCaptureKit path only
        bool bgra = false;          // ScreenCaptureKit path only
        bool ackSent = false;       // the session's flag for this connection
        // Called on the pipeline queue; hop to the main thread from there.
        std::function<void()> onFirstFrame;
        // The ScreenCaptureKit-style stream stopped by itself; called on the pipeline queue.
        std::function<void(const std::string& error)> onCaptureError;
        // Captured sound, on the pipeline queue; the samples are valid during the call only.
        std::function<void(const CapturedAudio&)> onAudio;
        // Absent: a new "qv.kgmonitor.sender.pipeline" queue.
        std::shared_ptr<SerialQueue> queue;
    };

    // Absent, with `error`, when the pipeline (no encoder) or the capture did not start; nothing
    // is left running then.
    static std::unique_ptr<KGVideoStream> start(Request request, std::string& error);
    ~KGVideoStream();
    KGVideoStream(const KGVideoStream&) = delete;
    KGVideoStream& operator=(const KGVideoStream&) = delete;

    void stop();

    const std::shared_ptr<KGVideoPipeline>& pipeline() const { return pipeline_; }
    Path path() const { return path_; }
    KGVideoPipeline::DiagnosticsSnapshot snapshot() { return pipeline_->diagnosticsSnapshotSync(); }
    int64_t sentFrames() const { return pipeline_->sentFrames(); }
    KGCaptureHealth captureHealth() const { return pipeline_->captureHealth(); }
    // Counters of the running capture (zero once stopped).
    ScreenCaptureStream::Counters captureCounters() const;

private:
    KGVideoStream() = default;

    Path path_ = Path::screenCaptureKit;
    std::shared_ptr<KGVideoPipeline> pipeline_;
    std::shared_ptr<KGCaptureDelegate> delegate_;
    std::unique_ptr<ScreenCaptureStream> stream_;          // ScreenCaptureKit path
    std::shared_ptr<KGDirectDisplayStreamCapture> direct_; // direct path
    bool stopped_ = false;
};

} // namespace lumivane
