#include "platform/wayland/MutterScreenCapture.h"

#include "platform/CaptureStreamCore.h"
#include "platform/MainThread.h"
#include "platform/wayland/MutterCastDirectory.h"
#include "platform/wayland/MutterDisplaySystem.h"
#include "platform/wayland/PipeWireFeed.h"
#include "platform/wayland/PipeWireScreenCapture.h"

#include <QObject>
#include <QPointer>

#include <mutex>

namespace lumivane {

namespace {

// A capture's feed, with what the compositor's cast adds.
struct Feed : PipeWireFeed {
    using PipeWireFeed::PipeWireFeed;
    bool fixedSize = false;
    std::optional<std::pair<int, int>> monitorSize; // a virtual display's mode, in pixels
    double pixelsPerPoint = 1;
    std::shared_ptr<MutterCastDirectory> casts;
    int token = 0; // under `mutex`: the cast's entry in `casts`, once it started
};

// The cast started: input and the pointer go through it from now on, its pictures lying at
// `bounds`. Main thread, before its stream is read.
void enlist(const std::shared_ptr<Feed>& feed, const MutterScreenCastSession& cast, DisplayRect bounds) {
    const int token = feed->casts->add(
        {cast.bus(), cast.remoteDesktopPath(), cast.streamPath(), bounds, feed->pixelsPerPoint});
    {
        std::lock_guard lock(feed->mutex);
        if (!feed->stopped && feed->token == 0) {
            feed->token = token;
            feed->onCursor = [casts = feed->casts, token](const PipeWireCursor& moved) {
                casts->cursorMoved(token, moved);
            };
            // The pictures' size against the place says how many pixels a point is: the compositor's
            // scale of a monitor is its own, and the person may change it.
            feed->onSize = [casts = feed->casts, token](int width, int height) {
                casts->setStreamSize(token, width, height);
            };
            return;
        }
    }
    // Stopped meanwhile (on another thread).
    feed->casts->remove(token);
}

int tokenOf(const std::shared_ptr<Feed>& feed) {
    std::lock_guard lock(feed->mutex);
    return feed->token;
}

// The stream's node is known: its pictures are read from now on.
void readNode(const std::shared_ptr<Feed>& feed, uint32_t node) {
    std::lock_guard lock(feed->mutex);
    if (feed->stopped || feed->pipewire) return;
    auto stream = std::make_unique<PipeWireScreenCaptureStream>(node, feed->fixedSize, feed->configuration,
                                                                PipeWireFeed::streamOutput(feed));
    if (feed->monitorSize) stream->setMonitorSize(feed->monitorSize->first, feed->monitorSize->second);
    // The virtual display's own monitor: nothing may paint it.
    stream->setAsksForFirstPicture(feed->fixedSize);
    feed->read(std::move(stream));
}

class MutterCaptureStream final : public ScreenCaptureStream {
public:
    MutterCaptureStream(std::shared_ptr<MutterDisplaySystem> displays,
                        std::shared_ptr<MutterCastDirectory> casts,
                        const ScreenCaptureConfiguration& configuration, ScreenCaptureOutput output)
        : displays_(std::move(displays)), feed_(std::make_shared<Feed>(configuration, std::move(output))) {
        feed_->casts = std::move(casts);
    }
    ~MutterCaptureStream() override { stop(); }

    bool start(std::string& error) override;
    void stop() override;
    Counters counters() const override { return feed_->counters(); }
    const ScreenCaptureConfiguration& configuration() const override { return feed_->configuration; }

private:
    std::shared_ptr<MutterDisplaySystem> displays_;
    std::shared_ptr<Feed> feed_;
    DisplayID virtualDisplay_ = 0;
    int reconfiguration_ = 0;
    std::unique_ptr<MutterScreenCastSession> ownCast_; // a mirror's recording
    std::unique_ptr<QObject> link_;                    // carries the cast's signals
    bool started_ = false;
};

bool MutterCaptureStream::start(std::string& error) {
    if (started_) {
        error = "the capture was already started";
        return false;
    }
    const auto target = MutterCaptureTarget::parse(feed_->configuration.display);
    if (!target) {
        error = "\"" + feed_->configuration.display + "\" names no screen of the compositor";
        return false;
    }
    const auto cursor =
        feed_->configuration.showsCursor ? MutterCursorMode::embedded : MutterCursorMode::metadata;
    // The compositor is not waited for: the cast is on its way once asked for, and its refusal, or
    // no answer, ends the capture later as a cast the compositor ends does.
    QString why;
    MutterScreenCastSession* cast = nullptr;
    if (target->kind == MutterCaptureTarget::Kind::virtualDisplay) {
        cast = displays_->virtualCast(target->display, cursor, why);
        virtualDisplay_ = target->display;
        if (const auto mode = displays_->currentMode(target->display); mode && mode->width > 0) {
            feed_->pixelsPerPoint = double(mode->pixelWidth) / double(mode->width);
            // The monitor takes the display's mode; the pictures are scaled into the stream's size.
            feed_->monitorSize = std::pair{int(mode->pixelWidth), int(mode->pixelHeight)};
        }
        feed_->fixedSize = true;
    } else {
        ownCast_ = std::make_unique<MutterScreenCastSession>(displays_->bus());
        if (ownCast_->startMirror(target->connector, cursor, why)) cast = ownCast_.get();
    }
    if (!cast) {
        ownCast_.reset();
        error = why.toStdString();
        return false;
    }
    started_ = true;
    // Where the stream's pictures lie in the desktop now: the person may move the display, or
    // scale it, later.
    auto* displays = displays_.get();
    auto place = [displays, display = virtualDisplay_, connector = target->connector] {
        return display != 0 ? displays->bounds(display) : displays->monitorBounds(connector);
    };
    link_ = std::make_unique<QObject>();
    std::weak_ptr<Feed> weak = feed_;
    QObject::connect(cast, &MutterScreenCastSession::castStarted, link_.get(), [weak, cast, place] {
        if (auto feed = weak.lock()) enlist(feed, *cast, place());
    });
    QObject::connect(cast, &MutterScreenCastSession::streamReady, link_.get(), [weak](quint32 node) {
        if (auto feed = weak.lock()) readNode(feed, node);
    });
    QObject::connect(cast, &MutterScreenCastSession::ended, link_.get(), [weak](const QString& reason) {
        if (auto feed = weak.lock()) PipeWireFeed::end(feed, reason.toStdString());
    });
    reconfiguration_ = displays_->addReconfigurationCallback([weak, place](DisplayID, uint32_t flags) {
        if (!(flags & (kDisplayMovedFlag | kDisplaySetModeFlag))) return;
        if (auto feed = weak.lock()) feed->casts->setBounds(tokenOf(feed), place());
    });
    if (virtualDisplay_ != 0) {
        // A new mode of the display: the format is offered again at its size, at the same pace.
        displays_->setResizeHandler(virtualDisplay_, [weak, place](int width, int height, double) {
            auto feed = weak.lock();
            if (!feed) return;
            std::lock_guard lock(feed->mutex);
            if (!feed->pipewire) return;
            std::string refused;
            if (!feed->pipewire->renegotiate(width, height, feed->configuration.minimumFrameInterval,
                                             refused))
                return;
            feed->casts->setBounds(feed->token, place());
        });
    }
    // A display's cast that runs already (the capture started again in place).
    if (cast->started()) {
        enlist(feed_, *cast, place());
        if (const auto node = cast->node()) readNode(feed_, *node);
    }
    return true;
}

void MutterCaptureStream::stop() {
    const bool stopping = feed_->stop(started_, [this] {
        displays_->removeReconfigurationCallback(reconfiguration_);
        if (virtualDisplay_ != 0) displays_->setResizeHandler(virtualDisplay_, nullptr);
    });
    if (!stopping) return;
    // Keys and buttons still held through the cast are let go.
    if (const int token = tokenOf(feed_)) feed_->casts->remove(token);
    // The signals' carrier and a mirror's recording belong to the main thread.
    if (isMainThread()) {
        link_.reset();
        ownCast_.reset();
    } else {
        if (link_) link_.release()->deleteLater();
        if (ownCast_) ownCast_.release()->deleteLater();
    }
}

} // namespace

MutterScreenCapture::MutterScreenCapture(std::shared_ptr<MutterDisplaySystem> displays,
                                         std::shared_ptr<MutterCastDirectory> casts)
    : displays_(std::move(displays)), casts_(std::move(casts)) {}

std::unique_ptr<ScreenCaptureStream>
MutterScreenCapture::makeStream(const ScreenCaptureConfiguration& configuration, ScreenCaptureOutput output) {
    return std::make_unique<MutterCaptureStream>(displays_, casts_, configuration, std::move(output));
}

} // namespace lumivane
