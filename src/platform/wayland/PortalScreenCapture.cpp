#include "platform/wayland/PortalScreenCapture.h"

#include "platform/CaptureStreamCore.h"
#include "platform/MainThread.h"
#include "platform/UnifiedLog.h"
#include "platform/UserDefaults.h"
#include "platform/wayland/PipeWireFeed.h"
#include "platform/wayland/PipeWirePointer.h"
#include "platform/wayland/PipeWireScreenCapture.h"
#include "platform/wayland/PortalDisplaySystem.h"
#include "platform/wayland/PortalScreenCast.h"

#include <QObject>

#include <mutex>

#include <fcntl.h>

namespace lumivane {

namespace {

std::string storedToken() {
    return UserDefaults::standard().string(PortalScreenCapture::kRestoreTokenKey).value_or(std::string());
}

// Sharing that ends without this program asking (the person stopped it, the desktop closed the
// session or the stream went away) asks the person again next time, never shares silently.
void forgetToken() {
    UserDefaults::standard().remove(PortalScreenCapture::kRestoreTokenKey);
}

// A token is spent once used: the new one replaces it, and none means the choice was not kept.
void keepToken(const QString& token) {
    if (token.isEmpty())
        UserDefaults::standard().remove(PortalScreenCapture::kRestoreTokenKey);
    else
        UserDefaults::standard().setString(PortalScreenCapture::kRestoreTokenKey, token.toStdString());
}

using Feed = PipeWireFeed;

// The portal shared the screen: its node is read through the portal's PipeWire connection.
void readNode(const std::shared_ptr<Feed>& feed, uint32_t node, int remote) {
    std::lock_guard lock(feed->mutex);
    if (feed->stopped || feed->pipewire) {
        ::close(remote);
        return;
    }
    auto output = PipeWireFeed::streamOutput(feed);
    output.onStopWithError = [reportError = std::move(output.onStopWithError)](const std::string& error) {
        runOnMain(forgetToken); // the stream's own thread
        reportError(error);
    };
    // The desktop's screen has its own size: the pictures are scaled into the configured one.
    auto stream =
        std::make_unique<PipeWireScreenCaptureStream>(node, false, feed->configuration, std::move(output));
    stream->setRemote(remote);
    feed->read(std::move(stream));
}

// The portal's request or session ended: the capture ends with the reason, never as a frozen picture.
void castEnded(const std::shared_ptr<Feed>& feed, const std::string& reason) {
    PipeWireFeed::end(feed, reason, [&reason] {
        logPlain("Lumivane: screen sharing through the desktop portal ended: " + reason);
        forgetToken();
    });
}

class PortalCaptureStream final : public ScreenCaptureStream {
public:
    PortalCaptureStream(QDBusConnection bus, const std::shared_ptr<PipeWirePointer>& pointer,
                        DisplayRect screen, const ScreenCaptureConfiguration& configuration,
                        ScreenCaptureOutput output)
        : bus_(std::move(bus)), feed_(std::make_shared<Feed>(configuration, std::move(output))) {
        // The metadata's place in the shared screen's pixels, which may be more than its points.
        if (pointer)
            feed_->onCursor = [pointer, screen](const PipeWireCursor& cursor) {
                const double pixelsPerPoint =
                    screen.width > 0 && cursor.streamWidth > 0 ? cursor.streamWidth / screen.width : 1;
                pointer->reported(cursor, screen, pixelsPerPoint);
            };
    }
    ~PortalCaptureStream() override { stop(); }

    bool start(std::string& error) override;
    void stop() override;
    Counters counters() const override { return feed_->counters(); }
    const ScreenCaptureConfiguration& configuration() const override { return feed_->configuration; }

private:
    QDBusConnection bus_;
    std::shared_ptr<Feed> feed_;
    std::unique_ptr<PortalScreenCast> cast_;
    bool started_ = false;
};

bool PortalCaptureStream::start(std::string& error) {
    if (started_) {
        error = "the capture was already started";
        return false;
    }
    if (feed_->configuration.display != PortalDisplaySystem::kCaptureName) {
        error = "\"" + feed_->configuration.display + "\" names no screen the desktop portal shares";
        return false;
    }
    if (!isMainThread()) {
        error = "the desktop portal is asked from the main thread only";
        return false;
    }
    cast_ = std::make_unique<PortalScreenCast>(bus_);
    std::weak_ptr<Feed> weak = feed_;
    QObject::connect(cast_.get(), &PortalScreenCast::ready, cast_.get(),
                     [weak](quint32 node, const QDBusUnixFileDescriptor& remote, const QString& token) {
                         keepToken(token);
                         auto feed = weak.lock();
                         const int fd = ::fcntl(remote.fileDescriptor(), F_DUPFD_CLOEXEC, 3);
                         if (!feed) {
                             if (fd >= 0) ::close(fd);
                             return;
                         }
                         if (fd < 0) {
                             castEnded(feed, "the desktop portal's PipeWire connection cannot be kept");
                             return;
                         }
                         readNode(feed, node, fd);
                     });
    QObject::connect(cast_.get(), &PortalScreenCast::ended, cast_.get(),
                     [weak](PortalCastEnd, const QString& reason) {
                         if (auto feed = weak.lock()) castEnded(feed, reason.toStdString());
                     });
    const auto cursor =
        feed_->configuration.showsCursor ? PortalCursorMode::embedded : PortalCursorMode::metadata;
    QString why;
    if (!cast_->start(cursor, storedToken(), why)) {
        cast_.reset();
        error = why.toStdString();
        return false;
    }
    started_ = true;
    // Nothing to show until the desktop shares the screen, perhaps after asking the person.
    feed_->own.started();
    feed_->own.suspended();
    return true;
}

void PortalCaptureStream::stop() {
    if (!feed_->stop(started_)) return;
    // The portal's session belongs to the main thread; closing it ends the sharing.
    if (isMainThread())
        cast_.reset();
    else if (cast_)
        cast_.release()->deleteLater();
}

} // namespace

std::unique_ptr<ScreenCaptureStream>
PortalScreenCapture::makeStream(const ScreenCaptureConfiguration& configuration, ScreenCaptureOutput output) {
    return std::make_unique<PortalCaptureStream>(bus_, pointer_, screen_, configuration, std::move(output));
}

} // namespace lumivane
