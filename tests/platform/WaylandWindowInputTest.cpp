// Input injected through the compositor's remote desktop session reaches a window.
#include "WaylandFixture.h"

#include "testing/BuildPaths.h"
#include "testing/EventLoop.h"
#include "testing/TiedProcess.h"

#include <linux/input-event-codes.h>

namespace lumivane::waylandtest {
namespace {

class WaylandWindowInputTest : public WaylandTest {
protected:
    void SetUp() override {
        WaylandTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(
            window_.start({testkit::builtProgram("wayland_input_probe")},
                          {.environment = {{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}},
                           .readOutput = true}))
            << window_.failure();
        ASSERT_TRUE(waitForLine("ready")) << "the window did not show";
    }
    void TearDown() override {
        window_.kill();
        WaylandTest::TearDown();
    }

    // Waits for a line the window wrote; the lines read on the way are kept in `lines_`.
    bool waitForLine(const QString& line, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        return testkit::spinUntil(
            [&] {
                while (const auto read = window_.readLine(std::chrono::milliseconds(0)))
                    lines_.push_back(QString::fromStdString(*read).trimmed());
                return lines_.contains(line);
            },
            limit);
    }

    testkit::TiedProcess window_;
    QStringList lines_;
};

TEST_F(WaylandWindowInputTest, KeysReachTheWindowAsTheirEvdevCodesAndAHeldKeyIsLetGoAtTheEnd) {
    MutterScreenCastSession session(bus());
    ASSERT_TRUE(startMirror(session));
    constexpr uint16_t kMacKeyA = 0x00, kMacKeyS = 0x01;
    {
        MutterInputInjector input(session.bus(), session.remoteDesktopPath(), session.streamPath());
        // The compositor's keyboard for the session appears with its first key, and the window
        // hears of it a moment later: the first strokes may be lost.
        EXPECT_TRUE(testkit::spinUntil([&] {
            input.moveTo(200, 150);
            input.button(MouseButton::left, true);
            input.button(MouseButton::left, false);
            input.key(kMacKeyA, true);
            input.key(kMacKeyA, false);
            return waitForLine(QStringLiteral("release %1").arg(KEY_A), std::chrono::milliseconds(200));
        })) << lines_.join('|').toStdString();

        ASSERT_TRUE(input.key(kMacKeyS, true));
        EXPECT_TRUE(waitForLine(QStringLiteral("key %1").arg(KEY_S))) << lines_.join('|').toStdString();
        EXPECT_FALSE(lines_.contains(QStringLiteral("release %1").arg(KEY_S)));
    }
    EXPECT_TRUE(waitForLine(QStringLiteral("release %1").arg(KEY_S))) << lines_.join('|').toStdString();
}

TEST_F(WaylandWindowInputTest, ThePointerReachesTheWindowAndAHeldButtonIsLetGoAtTheEnd) {
    // The window fills the main monitor; its recording carries the pointer there.
    MutterScreenCastSession session(bus());
    ASSERT_TRUE(startMirror(session));
    const int left = static_cast<int>(Qt::LeftButton), right = static_cast<int>(Qt::RightButton);
    {
        MutterInputInjector input(session.bus(), session.remoteDesktopPath(), session.streamPath());
        // The window takes input once the compositor has mapped it, a little after it painted.
        const auto pressSeen = QStringLiteral("press %1 200 150").arg(left);
        EXPECT_TRUE(testkit::spinUntil([&] {
            input.moveTo(200, 150);
            input.button(MouseButton::left, true);
            input.button(MouseButton::left, false);
            return waitForLine(pressSeen, std::chrono::milliseconds(200));
        })) << lines_.join('|').toStdString();

        input.moveTo(640, 400);
        input.button(MouseButton::right, true);
        EXPECT_TRUE(waitForLine(QStringLiteral("press %1 640 400").arg(right)))
            << lines_.join('|').toStdString();
        EXPECT_FALSE(lines_.contains(QStringLiteral("unpress %1").arg(right)));
        // The injector ends with the button still down.
    }
    EXPECT_TRUE(waitForLine(QStringLiteral("unpress %1").arg(right))) << lines_.join('|').toStdString();
}

} // namespace
} // namespace lumivane::waylandtest
