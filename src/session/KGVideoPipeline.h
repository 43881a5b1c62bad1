#pragma once
#include "platform/CaptureReadGate.h"
#include "platform/ScreenCapture.h"
#include "platform/SerialQueue.h"
#include "platform/VideoEncoder.h"
#include "session/KGCaptureHealth.h"
#include "session/KGFrameStageLog.h"
#include "session/KGHandOverPacer.h"
#include "session/KGStreamDiagnostics.h"
#include "session/QELStreamStats.h"
#include "support/KGDisplayCapturePreset.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace lumivane {

class KGPacketBufferPool;
class QELSecureLink;

// The video of one capture start: hands each read picture to the encoder at once unless the
// preset's minimum interval or rate says it is early (then it waits only for the rest, as the one
// pending picture, a newer one taking its place, so the newest picture is the one sent and the
// last one is never lost; a picture the busy encoder or a full budget turns away waits the same way
// for the next output or send), keeps the queue budget, encodes them and
// sends the results through the secure link (the acknowledgement once per connection, parameter sets before
// every key frame, one packet per frame), or sends raw NV12 frames instead. Keeps the counters the session's
// timers read, and logs a statistics line every 10 s.
//
// Everything runs on the pipeline's serial queue: capture deliveries, encoder outputs (hopped
// there from the encoder's thread), send completions and the statistics timer. The session calls
// start, stop and the snapshot synchronously on it (the *Sync entries); pipeline work never waits
// for the main thread. `sentFrames` and the capture health are also read from the main thread,
// under the pipeline's lock.
class KGVideoPipeline : public std::enable_shared_from_this<KGVideoPipeline> {
public:
    struct Configuration {
        KGDisplayCapturePreset preset = KGDisplayCapturePreset::smooth1080p60;
        uint32_t codecType = 0x61766331; // 'avc1'
        std::shared_ptr<QELSecureLink> connection;
        std::string displayName;
        uint32_t displayID = 0;
        bool usesRawNV12 = false;
        // Called on the pipeline queue right after the acknowledgement, once per connection.
        std::function<void()> onFirstFrame;
        // The session's flag: the acknowledgement already went out on this connection.
        bool ackSent = false;
        // Absent: a new queue "qv.kgmonitor.sender.pipeline" on the system clock.
        std::shared_ptr<SerialQueue> queue;
        // Absent: a pool of the pipeline's own.
        std::shared_ptr<KGPacketBufferPool> pool;
        // Absent: the process-wide encoder service.
        std::shared_ptr<VideoEncoderFactory> encoders;
    };

    using DiagnosticsSnapshot = KGStreamDiagnostics;

    static std::shared_ptr<KGVideoPipeline> make(Configuration configuration);
    ~KGVideoPipeline();
    KGVideoPipeline(const KGVideoPipeline&) = delete;
    KGVideoPipeline& operator=(const KGVideoPipeline&) = delete;

    // The session's entry points, from any thread but the pipeline queue's own work: each runs
    // synchronously on the queue.
    bool startSync();
    void stopSync();
    DiagnosticsSnapshot diagnosticsSnapshotSync();

    // On the queue.
    bool start();
    void stop();
    DiagnosticsSnapshot diagnosticsSnapshot() const;
    // One ScreenCaptureKit-style picture; its capture time is its presentation time.
    void encode(const VideoFrame& frame);
    // One direct-stream picture and its display time (0 when unknown: now is used). Time stamps
    // handed on always rise, by at least 1/600 s.
    void encodeDisplaySurface(const VideoFrame& frame, std::chrono::nanoseconds displayTime);
    void sendRawFrame(const VideoFrame& frame);

    // Any thread, under the lock.
    int64_t sentFrames() const;
    KGCaptureHealth captureHealth() const;
    void observeCaptureStatus(KGCaptureHealth::State state);

    const std::shared_ptr<SerialQueue>& queue() const { return queue_; }
    const Configuration& configuration() const { return config_; }
    // The capture's best picture layout for the encoder (NV12 before the encoder exists).
    VideoPixelFormat encoderInputFormat() const;
    // The libavcodec encoder in use, empty before start or on the raw path.
    std::string encoderName() const;
    // Given to the capture: while the encoder is busy, a picture is wanted when it will be free.
    const std::shared_ptr<CaptureReadGate>& readGate() const { return readGate_; }

private:
    explicit KGVideoPipeline(Configuration configuration);

    void setupEncoder();
    void startStreamStats();
    void statsTimerFired();
    void markCaptureFrame();
    VideoEncodeResult encodeFrame(const VideoFrame& frame);
    // A picture read at `time`: it becomes the pending picture and goes as soon as the pacer, the
    // budget and the encoder let it.
    void offer(const VideoFrame& frame, bool displaySurface, std::chrono::nanoseconds time);
    // The pacer's wait for the pending picture ended.
    void pacerWaitEnded(uint64_t generation);
    // Hands the pending picture (past the pacer) on, unless the budget or the encoder is full; then
    // it stays pending until the next output or send completion.
    void handOverPending();
    void encoderOutput(VideoEncoderOutput output);
    void handleEncoded(const EncodedVideoFrame& frame);
    void sendAcknowledgementOnce();
    void sendFramePacket(std::vector<uint8_t> packet, KGFrameStageLog::Entry* stages = nullptr);
    double uptime() const { return queue_->clock().uptimeSeconds(); }

    const Configuration config_;
    const std::shared_ptr<SerialQueue> queue_;
    const std::shared_ptr<KGPacketBufferPool> pool_;
    // Each sent picture's stage times, when the environment asks for them.
    const std::shared_ptr<KGFrameStageLog> stageLog_ = KGFrameStageLog::fromEnvironment();
    std::unique_ptr<VideoEncoder> encoder_;
    VideoPixelFormat encoderInput_ = VideoPixelFormat::nv12;
    std::string encoderName_;

    const std::shared_ptr<CaptureReadGate> readGate_ = std::make_shared<CaptureReadGate>();
    std::chrono::nanoseconds encodeTakes_{0}; // smoothed
    int64_t pendingVideoPackets_ = 0;
    int64_t inFlightEncodeFrames_ = 0;
    int64_t displayStreamFrameSequence_ = 0;
    std::optional<std::chrono::nanoseconds> lastEncodedDisplayPTS_;
    KGHandOverPacer pacer_;
    struct PendingPicture {
        VideoFrame frame;
        bool displaySurface = false;
        std::chrono::nanoseconds time{0};
        // Past the pacer: waits only for the budget or the encoder.
        bool paced = false;
        // Held by the pacer before it was paced.
        bool held = false;
    };
    // Makes `picture` the pending one; the one it replaces is never sent.
    void replacePending(PendingPicture picture);
    std::optional<PendingPicture> pending_;
    uint64_t pendingGeneration_ = 0; // a wait's end for an older pending picture does nothing
    bool ackSent_;
    bool running_ = false;
    QELStreamStats streamStats_;
    std::shared_ptr<SerialQueue::Timer> streamStatsTimer_;
    double streamStatsSince_ = 0;
    int64_t capturedFrames_ = 0;
    int64_t droppedByFrameRatePacer_ = 0;
    int64_t droppedBeforeEncodeFrames_ = 0;
    int64_t droppedAfterEncodeFrames_ = 0;

    mutable std::mutex lock_;
    int64_t sentFrames_ = 0;
    KGCaptureHealth captureHealth_;
};

} // namespace lumivane
