#include "WaylandFixture.h"

#include "platform/VideoFrame.h"
#include "testing/EventLoop.h"
#include "testing/MutterLayoutNow.h"

#include <QDBusMessage>
#include <QTimer>

namespace lumivane::waylandtest {
namespace {

constexpr char kConnectionName[] = "lumivane-wayland-test";

} // namespace

ScreenCaptureOutput FrameLog::output() {
    ScreenCaptureOutput out;
    out.onFrame = [this](CaptureFrameStatus status, const VideoFrame& frame) {
        std::lock_guard lock(mutex_);
        if (status == CaptureFrameStatus::idle) ++idles_;
        if (status != CaptureFrameStatus::complete || !frame) return;
        ++frames_;
        sizes_.emplace_back(frame.width(), frame.height());
    };
    out.onStopWithError = [this](const std::string& error) {
        std::lock_guard lock(mutex_);
        error_ = error;
    };
    return out;
}

int64_t FrameLog::frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

int64_t FrameLog::idles() const {
    std::lock_guard lock(mutex_);
    return idles_;
}

int64_t FrameLog::framesOfSize(int width, int height) const {
    std::lock_guard lock(mutex_);
    return std::count(sizes_.begin(), sizes_.end(), std::pair{width, height});
}

std::string FrameLog::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

void WaylandTest::SetUp() {
    std::string reason;
    mutter_.setLogicalLayout(logicalLayout_);
    ASSERT_TRUE(mutter_.start(reason, monitorSizes_)) << reason;
    QDBusConnection::connectToBus(QString::fromStdString(mutter_.busAddress()), kConnectionName);
    ASSERT_TRUE(bus().isConnected());
}

void WaylandTest::TearDown() {
    QDBusConnection::disconnectFromBus(kConnectionName);
    mutter_.stop();
}

QDBusConnection WaylandTest::bus() const {
    return QDBusConnection(kConnectionName);
}

std::vector<MutterMonitor> WaylandTest::monitors() {
    QString error;
    auto found = testkit::mutterMonitorsNow(bus(), error);
    EXPECT_TRUE(found) << error.toStdString();
    return found.value_or(std::vector<MutterMonitor>{});
}

bool WaylandTest::monitorsBecome(const std::function<bool(const std::vector<MutterMonitor>&)>& wanted,
                                 std::chrono::seconds limit) {
    int changes = 0;
    // The signal starts a zero-length timer (a slot without a class of its own); its timeout counts.
    QTimer relay;
    relay.setSingleShot(true);
    relay.setInterval(0);
    QObject::connect(&relay, &QTimer::timeout, [&] { ++changes; });
    bus().connect("org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
                  "org.gnome.Mutter.DisplayConfig", "MonitorsChanged", &relay, SLOT(start()));
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        if (wanted(monitors())) return true;
        const int seen = changes;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !testkit::spinUntil([&] { return changes != seen; }, left))
            return wanted(monitors());
    }
}

namespace {

// Starts the cast with `start` and waits for its stream's node; the compositor's refusal fails the test.
std::optional<uint32_t> nodeOf(MutterScreenCastSession& session,
                               const std::function<bool(QString& error)>& start) {
    QString error;
    QObject context;
    QObject::connect(&session, &MutterScreenCastSession::ended, &context,
                     [&](const QString& reason) { error = reason; });
    if (!start(error)) {
        ADD_FAILURE() << error.toStdString();
        return std::nullopt;
    }
    if (!testkit::spinUntil([&] { return session.node().has_value() || !session.running(); }) ||
        !session.node()) {
        ADD_FAILURE() << "the compositor announced no stream: " << error.toStdString();
        return std::nullopt;
    }
    return session.node();
}

} // namespace

std::optional<uint32_t> WaylandTest::startVirtual(MutterScreenCastSession& session, MutterCursorMode cursor) {
    return nodeOf(session, [&](QString& error) { return session.startVirtual(cursor, error); });
}

std::unique_ptr<PipeWireScreenCaptureStream>
WaylandTest::capture(uint32_t node, bool fixedSize, int width, int height, FrameLog& log,
                     std::function<void(const PipeWireCursor&)> onCursor) {
    ScreenCaptureConfiguration configuration;
    configuration.width = width;
    configuration.height = height;
    configuration.minimumFrameInterval = std::chrono::milliseconds(16);
    auto stream = std::make_unique<PipeWireScreenCaptureStream>(node, fixedSize, configuration, log.output());
    if (onCursor) stream->setCursorHandler(std::move(onCursor));
    std::string error;
    if (!stream->start(error)) {
        ADD_FAILURE() << error;
        return nullptr;
    }
    return stream;
}

bool WaylandTest::framesArrive(MutterScreenCastSession& session, const FrameLog& log, int width, int height,
                               int64_t count) {
    MutterInputInjector input(session.bus(), session.remoteDesktopPath(), session.streamPath());
    int step = 0;
    return testkit::spinUntil([&] {
        if (log.framesOfSize(width, height) >= count) return true;
        ++step;
        input.moveTo(step % width, (step * 3) % height);
        testkit::spinFor(std::chrono::milliseconds(10));
        return false;
    });
}

bool WaylandTest::startMirror(MutterScreenCastSession& session, MutterCursorMode cursor) {
    const auto connector = mutterMainConnector(monitors());
    return nodeOf(session, [&](QString& error) { return session.startMirror(connector, cursor, error); })
        .has_value();
}

std::unique_ptr<PipeWireScreenCaptureStream>
WaylandTest::captureVirtual(MutterScreenCastSession& session, int width, int height, FrameLog& log,
                            MutterCursorMode cursor, std::function<void(const PipeWireCursor&)> onCursor) {
    const auto node = startVirtual(session, cursor);
    return node ? capture(*node, true, width, height, log, std::move(onCursor)) : nullptr;
}

bool WaylandTest::onlyMainMonitor(const std::vector<MutterMonitor>& monitors) {
    return monitors.size() == 1 && monitors.front().width == kMainWidth &&
           monitors.front().height == kMainHeight;
}

std::function<bool(const std::vector<MutterMonitor>&)> WaylandTest::hasMonitorOfSize(int width, int height) {
    return [width, height](const std::vector<MutterMonitor>& monitors) {
        return std::any_of(monitors.begin(), monitors.end(),
                           [&](const MutterMonitor& m) { return m.width == width && m.height == height; });
    };
}

} // namespace lumivane::waylandtest
