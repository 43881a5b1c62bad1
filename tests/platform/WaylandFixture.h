#pragma once
#include "platform/wayland/MutterDisplayConfig.h"
#include "platform/wayland/MutterInputInjector.h"
#include "platform/wayland/MutterScreenCastSession.h"
#include "platform/wayland/PipeWireScreenCapture.h"
#include "testing/MutterSession.h"

#include <gtest/gtest.h>

#include <QDBusConnection>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace lumivane::waylandtest {

// What a capture stream delivered, collected from its threads.
class FrameLog {
public:
    ScreenCaptureOutput output();
    int64_t frames() const;
    // Idle statuses: the stream saw nothing new.
    int64_t idles() const;
    // Frames of exactly this size delivered so far.
    int64_t framesOfSize(int width, int height) const;
    std::string error() const;

private:
    mutable std::mutex mutex_;
    int64_t frames_ = 0;
    int64_t idles_ = 0;
    std::vector<std::pair<int, int>> sizes_;
    std::string error_;
};

// Each test on its own headless mutter (1280 x 800) and private session bus.
class WaylandTest : public ::testing::Test {
public:
    static constexpr int kMainWidth = 1280, kMainHeight = 800;

protected:
    void SetUp() override;
    void TearDown() override;

    QDBusConnection bus() const;
    // The compositor's monitors now (fails the test when it does not answer).
    std::vector<MutterMonitor> monitors();
    // Waits, on the compositor's MonitorsChanged signal, until the monitors satisfy `wanted`.
    bool monitorsBecome(const std::function<bool(const std::vector<MutterMonitor>&)>& wanted,
                        std::chrono::seconds limit = std::chrono::seconds(30));
    // Starts the session and waits for its stream's node.
    std::optional<uint32_t> startVirtual(MutterScreenCastSession& session,
                                         MutterCursorMode cursor = MutterCursorMode::embedded);
    // Mirrors the main monitor and waits for its stream's node.
    bool startMirror(MutterScreenCastSession& session, MutterCursorMode cursor = MutterCursorMode::embedded);
    // A virtual monitor of the given size read into `log`: its sessions and its running capture.
    std::unique_ptr<PipeWireScreenCaptureStream>
    captureVirtual(MutterScreenCastSession& session, int width, int height, FrameLog& log,
                   MutterCursorMode cursor = MutterCursorMode::embedded,
                   std::function<void(const PipeWireCursor&)> onCursor = {});
    // `onCursor` (optional) gets the cursor metadata.
    std::unique_ptr<PipeWireScreenCaptureStream>
    capture(uint32_t node, bool fixedSize, int width, int height, FrameLog& log,
            std::function<void(const PipeWireCursor&)> onCursor = {});

    // Moves the pointer across the session's stream until `log` holds `count` frames of the size:
    // an idle screen sends no pictures, the drawn pointer makes some.
    bool framesArrive(MutterScreenCastSession& session, const FrameLog& log, int width, int height,
                      int64_t count);

    static bool onlyMainMonitor(const std::vector<MutterMonitor>& monitors);
    static std::function<bool(const std::vector<MutterMonitor>&)> hasMonitorOfSize(int width, int height);

    // The compositor's monitors, the main one first; a test that wants more sets them before SetUp.
    std::vector<testkit::MutterSession::MonitorSize> monitorSizes_{{kMainWidth, kMainHeight}};
    bool logicalLayout_ = false; // GNOME's fractional scaling on; set before SetUp
    testkit::MutterSession mutter_;
};

} // namespace lumivane::waylandtest
