// Mirroring through the desktop portal as the program does it, against a test portal over headless
// mutter: the person's answer, the frames, the restore token, and a desktop that stops sharing.
#include "TestPortal.h"
#include "WaylandFixture.h"

#include "platform/CaptureRefusal.h"
#include "platform/UserDefaults.h"
#include "platform/sim/RecordingEventSystem.h"
#include "platform/wayland/MutterInputInjector.h"
#include "platform/wayland/PipeWirePointer.h"
#include "platform/wayland/PortalDisplaySystem.h"
#include "platform/wayland/PortalEventSystem.h"
#include "platform/wayland/PortalScreenCapture.h"
#include "testing/EventLoop.h"

namespace lumivane::waylandtest {
namespace {

constexpr int kWidth = 960, kHeight = 600;

// The statuses a capture delivered, beside its frames.
class Statuses {
public:
    ScreenCaptureOutput wrap(ScreenCaptureOutput output) {
        output.onFrame = [this, inner = output.onFrame](CaptureFrameStatus status, const VideoFrame& frame) {
            {
                std::lock_guard lock(mutex_);
                seen_.push_back(status);
            }
            inner(status, frame);
        };
        return output;
    }
    bool saw(CaptureFrameStatus status) const {
        std::lock_guard lock(mutex_);
        return std::find(seen_.begin(), seen_.end(), status) != seen_.end();
    }

private:
    mutable std::mutex mutex_;
    std::vector<CaptureFrameStatus> seen_;
};

class PortalMirrorTest : public WaylandTest {
protected:
    void SetUp() override {
        WaylandTest::SetUp();
        if (HasFatalFailure()) return;
        portal_ = std::make_unique<TestPortal>(mutter_.busAddress());
    }
    void TearDown() override {
        portal_.reset();
        WaylandTest::TearDown();
    }

    std::unique_ptr<ScreenCaptureStream> share(FrameLog& log, Statuses& statuses, bool showsCursor = true,
                                               std::shared_ptr<PipeWirePointer> pointer = {},
                                               DisplayRect screen = {}) {
        ScreenCaptureConfiguration configuration;
        configuration.display = PortalDisplaySystem::kCaptureName;
        configuration.width = kWidth;
        configuration.height = kHeight;
        configuration.showsCursor = showsCursor;
        configuration.minimumFrameInterval = std::chrono::milliseconds(16);
        auto stream = PortalScreenCapture(bus(), std::move(pointer), screen)
                          .makeStream(configuration, statuses.wrap(log.output()));
        std::string error;
        if (!stream->start(error)) {
            ADD_FAILURE() << error;
            return nullptr;
        }
        return stream;
    }
    bool shared(const FrameLog& log, int64_t count) {
        if (!testkit::spinUntil([&] { return portal_->recording() && portal_->recording()->node(); }))
            return false;
        return framesArrive(*portal_->recording(), log, kWidth, kHeight, count);
    }
    // Waits for the capture to end by itself, with its reason.
    static bool ends(const FrameLog& log, const Statuses& statuses) {
        return testkit::spinUntil(
            [&] { return !log.error().empty() && statuses.saw(CaptureFrameStatus::stopped); });
    }
    static std::optional<std::string> storedToken() {
        return UserDefaults::standard().string(PortalScreenCapture::kRestoreTokenKey);
    }

    std::unique_ptr<TestPortal> portal_;
};

TEST_F(PortalMirrorTest, OneApprovalMirrorsTheScreenAndItsTokenMirrorsItAgainWithoutAsking) {
    ASSERT_FALSE(storedToken());
    FrameLog first;
    Statuses firstStatuses;
    auto stream = share(first, firstStatuses);
    ASSERT_TRUE(stream);
    // Nothing to show until the desktop shares the screen, and that is said.
    EXPECT_TRUE(firstStatuses.saw(CaptureFrameStatus::suspended));
    EXPECT_TRUE(shared(first, 3)) << first.error();
    EXPECT_EQ(portal_->timesAsked(), 1);
    EXPECT_EQ(portal_->selectedOptions().value("persist_mode").toUInt(), 2u);
    EXPECT_EQ(portal_->selectedOptions().value("cursor_mode").toUInt(), 2u); // drawn into the pictures
    EXPECT_FALSE(portal_->selectedOptions().contains("restore_token"));
    const auto token = storedToken();
    ASSERT_TRUE(token);
    stream->stop();
    EXPECT_EQ(first.error(), "");
    EXPECT_TRUE(testkit::spinUntil([&] { return !portal_->recording(); })) << "the session stays open";

    // The next share (another connection, a reconnect) hands the token back and is not asked.
    FrameLog second;
    Statuses secondStatuses;
    stream = share(second, secondStatuses, false);
    ASSERT_TRUE(stream);
    EXPECT_TRUE(shared(second, 3)) << second.error();
    EXPECT_EQ(portal_->timesAsked(), 1);
    EXPECT_EQ(portal_->selectedOptions().value("restore_token").toString().toStdString(), *token);
    EXPECT_EQ(portal_->selectedOptions().value("cursor_mode").toUInt(), 4u); // sent beside them
    // A token is spent once used: the portal's new one replaces it.
    ASSERT_TRUE(storedToken());
    EXPECT_NE(*storedToken(), *token);
    stream->stop();
}

TEST_F(PortalMirrorTest, ARefusalOrCancelEndsTheCaptureWithItsReasonAndNoPicture) {
    const struct {
        TestPortal::Person person;
        CaptureRefusal refusal;
    } cases[] = {{TestPortal::Person::refuses, CaptureRefusal::notAllowed},
                 {TestPortal::Person::cancels, CaptureRefusal::cancelled},
                 // The answer that follows the session's end says why it ended.
                 {TestPortal::Person::cancelsAfterTheSessionCloses, CaptureRefusal::cancelled},
                 {TestPortal::Person::onlyClosesTheSession, CaptureRefusal::notAllowed}};
    for (const auto& c : cases) {
        portal_->setPerson(c.person);
        FrameLog log;
        Statuses statuses;
        auto stream = share(log, statuses);
        ASSERT_TRUE(stream);
        ASSERT_TRUE(ends(log, statuses));
        EXPECT_EQ(captureRefusalOf(log.error()), c.refusal) << log.error();
        EXPECT_EQ(log.frames(), 0);
        EXPECT_FALSE(storedToken());
        stream->stop();
    }
    EXPECT_EQ(portal_->timesAsked(), int(std::size(cases)));
}

TEST_F(PortalMirrorTest, ADesktopThatStopsSharingEndsTheCaptureInsteadOfFreezingIt) {
    FrameLog log;
    Statuses statuses;
    auto stream = share(log, statuses);
    ASSERT_TRUE(stream);
    ASSERT_TRUE(shared(log, 1)) << log.error();
    portal_->stopSharing();
    ASSERT_TRUE(ends(log, statuses));
    EXPECT_EQ(captureRefusalOf(log.error()), CaptureRefusal::stoppedByDesktop) << log.error();
    // Stopped by the person: sharing again asks them, whatever token the approval left.
    EXPECT_FALSE(storedToken());
    stream->stop();
}

TEST_F(PortalMirrorTest, APointerLeftOutOfThePicturesIsRelayedFromTheScreensCursorMetadata) {
    auto pointer = std::make_shared<PipeWirePointer>();
    auto others = std::make_shared<RecordingEventSystem>();
    others->setPointer(EventPoint{5, 5}); // where Wayland's X clients last saw it
    PortalEventSystem events(pointer, others);
    EXPECT_EQ(events.pointerLocation(), (EventPoint{5, 5}));
    // A desk of two pixels to the point: the stream has twice the screen's points.
    const DisplayRect screen{0, 0, kMainWidth / 2.0, kMainHeight / 2.0};
    std::mutex mutex;
    std::vector<EventPoint> heard;
    auto tap = events.listenToPointer([&](const PointerTapEvent& event) {
        std::lock_guard lock(mutex);
        heard.push_back(event.location);
    });

    FrameLog log;
    Statuses statuses;
    auto stream = share(log, statuses, false, pointer, screen);
    ASSERT_TRUE(stream);
    ASSERT_TRUE(testkit::spinUntil([&] { return portal_->recording() && portal_->recording()->node(); }));
    EXPECT_EQ(portal_->selectedOptions().value("cursor_mode").toUInt(), 4u);
    const auto& recording = *portal_->recording();
    MutterInputInjector input(recording.bus(), recording.remoteDesktopPath(), recording.streamPath());
    const EventPoint expected{300, 200};
    EXPECT_TRUE(testkit::spinUntil([&] {
        input.moveTo(600, 400);
        testkit::spinFor(std::chrono::milliseconds(20));
        std::lock_guard lock(mutex);
        return std::find(heard.begin(), heard.end(), expected) != heard.end();
    })) << log.error();
    EXPECT_EQ(events.pointerLocation(), expected);
    EXPECT_TRUE(events.cursorVisible());
    stream->stop();
}

} // namespace
} // namespace lumivane::waylandtest
