#pragma once
// The display system, capture service and event system of a GNOME Wayland session, made together
// on the test's compositor as the program makes them, with the steps a session takes.
#include "TestDisplayDescriptor.h"
#include "WaylandFixture.h"

#include "platform/wayland/MutterDisplaySystem.h"
#include "platform/wayland/MutterEventSystem.h"
#include "platform/wayland/MutterScreenCapture.h"
#include "platform/wayland/WaylandBackends.h"
#include "testing/EventLoop.h"

namespace lumivane::waylandtest {

inline constexpr int64_t kEnoughFrames = 5;

class WaylandBackendsTest : public WaylandTest {
protected:
    void SetUp() override {
        WaylandTest::SetUp();
        if (HasFatalFailure()) return;
        backends_ = MutterBackends::make(bus());
        // The compositor's arrangement is asked for without waiting, as the program starts.
        ASSERT_TRUE(testkit::spinUntil([&] {
            return backends_.displays->currentMode(MutterDisplaySystem::kMainDisplay).has_value();
        })) << "the compositor never told its arrangement";
        capture_ = std::make_unique<MutterScreenCapture>(backends_.displays, backends_.casts);
        events_ = std::make_unique<MutterEventSystem>(backends_.casts, backends_.displays);
    }

    // A virtual display of the given mode, as the session makes one.
    std::unique_ptr<VirtualDisplay> makeDisplay(uint32_t width, uint32_t height) {
        auto display = backends_.displays->createVirtualDisplay(testkit::displayDescriptor(4096, 4096));
        if (!display) return nullptr;
        VirtualDisplaySettings settings;
        settings.modes.push_back(*VirtualDisplayMode::make(width, height, 60));
        return display->applySettings(settings) ? std::move(display) : nullptr;
    }

    std::unique_ptr<ScreenCaptureStream> capture(DisplayID display, int width, int height, FrameLog& log,
                                                 bool showsCursor = true) {
        ScreenCaptureConfiguration configuration;
        configuration.display = backends_.displays->captureDisplayName(display);
        configuration.width = width;
        configuration.height = height;
        configuration.showsCursor = showsCursor;
        configuration.minimumFrameInterval = std::chrono::milliseconds(16);
        auto stream = capture_->makeStream(configuration, log.output());
        std::string error;
        if (!stream->start(error)) {
            ADD_FAILURE() << error;
            return nullptr;
        }
        return stream;
    }

    // Moves the pointer across `display` through the event system until `log` holds `count`
    // frames of the size: an idle screen sends no pictures.
    bool framesArrive(DisplayID display, const FrameLog& log, int width, int height, int64_t count) {
        int step = 0;
        return testkit::spinUntil([&] {
            if (log.framesOfSize(width, height) >= count) return true;
            const auto r = backends_.displays->bounds(display);
            ++step;
            MouseEvent move;
            move.location = {r.x + (step * 7) % int(r.width), r.y + (step * 3) % int(r.height)};
            events_->postMouse(move);
            testkit::spinFor(std::chrono::milliseconds(10));
            return false;
        });
    }

    MutterBackends backends_;
    std::unique_ptr<MutterScreenCapture> capture_;
    std::unique_ptr<MutterEventSystem> events_;
};

} // namespace lumivane::waylandtest
