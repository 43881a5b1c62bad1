// The brightness HUD on the fake clock: its timing, placement, announcements and screenshots.
#include "ui/hud/QELBrightnessHUD.h"
#include "ui/hud/QELBrightnessHUDView.h"

#include "platform/sim/FakeClock.h"
#include "testing/EventLoop.h"
#include "testing/GuiTestKit.h"
#include "testing/TempHome.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>

namespace lumivane {
namespace {

using namespace std::chrono_literals;

constexpr DisplayID kReceiverDisplay = 7;

class BrightnessHUD : public ::testing::Test {
protected:
    QELBrightnessHUD::Environment environment() {
        QELBrightnessHUD::Environment env;
        env.clock = &clock;
        env.screenFor = [this](DisplayID display) -> QScreen* {
            return display == kReceiverDisplay && !displayGone ? QGuiApplication::primaryScreen() : nullptr;
        };
        env.displayOptions = [this] { return options; };
        return env;
    }
    // Moves the clock in small steps, as frames would pass.
    void advance(Nanos by) {
        for (Nanos done{0}; done < by; done += 10ms)
            clock.advance(std::min<Nanos>(10ms, by - done));
    }

    FakeClock clock;
    QELBrightnessHUDDisplayOptions options;
    bool displayGone = false;
};

// GNOME's settings tool in a folder of its own, put first on PATH while the object lives: each run
// writes its process ID to "asked-<key>" and answers only once the test writes "answer" (animations
// off, high contrast on).
class HeldSettingsTool {
public:
    HeldSettingsTool() : path_(std::getenv("PATH") ? std::getenv("PATH") : "") {
        std::ofstream(dir_.path() / "gsettings")
            << "#!/bin/sh\n"
            << "echo $$ > '" << dir_.path().string() << "/asked-'\"$3\"\n"
            << "while [ ! -e '" << dir_.path().string() << "/answer' ]; do sleep 0.02; done\n"
            << "case \"$3\" in enable-animations) echo false;; high-contrast) echo true;; esac\n";
        std::filesystem::permissions(dir_.path() / "gsettings", std::filesystem::perms::owner_all);
        ::setenv("PATH", (dir_.path().string() + ":" + path_).c_str(), 1);
    }
    ~HeldSettingsTool() {
        answer();
        ::setenv("PATH", path_.c_str(), 1);
    }
    // The process that asks for `key`, once it has started; 0 before.
    pid_t asking(const std::string& key) const {
        pid_t pid = 0;
        std::ifstream(dir_.path() / ("asked-" + key)) >> pid;
        return pid;
    }
    void answer() const { std::ofstream(dir_.path() / "answer") << "\n"; }

private:
    testkit::TempDir dir_;
    std::string path_;
};

// A key press shows the HUD without waiting for the desktop's settings tool: the questions are
// still out when the showing is up, and their answers count from a later showing on.
TEST_F(BrightnessHUD, TheDesktopsChoicesAreAskedForWithoutWaiting) {
    HeldSettingsTool tool;
    auto env = environment();
    env.displayOptions = nullptr; // the desktop's
    QELBrightnessHUD hud(env);
    ASSERT_TRUE(hud.show(0.5, kReceiverDisplay, "iMac brightness"));
    EXPECT_TRUE(hud.isUp());
    EXPECT_FALSE(hud.model().outlined());
    ASSERT_TRUE(
        testkit::spinUntil([&] { return tool.asking("enable-animations") && tool.asking("high-contrast"); }));
    for (const char* key : {"enable-animations", "high-contrast"})
        EXPECT_EQ(::kill(tool.asking(key), 0), 0) << key << " was waited for, or ended unanswered";

    // The two answers come each on its own: a showing after the last faded has both, high contrast
    // outlined and, animations being off, shown at once.
    tool.answer();
    EXPECT_TRUE(testkit::spinUntil([&] {
        advance(2s);
        EXPECT_TRUE(hud.show(0.5, kReceiverDisplay, "iMac brightness"));
        return hud.model().outlined() && hud.opacity() == 1.0;
    }));
}

TEST_F(BrightnessHUD, ShowingsKeepItUpAndItFadesAfterTheLast) {
    QELBrightnessHUD hud(environment());
    ASSERT_TRUE(hud.show(0.5, kReceiverDisplay, "iMac brightness"));
    ASSERT_NE(hud.panel(), nullptr);
    EXPECT_TRUE(hud.isUp());
    EXPECT_LT(hud.opacity(), 0.5); // fading in
    advance(120ms);
    EXPECT_DOUBLE_EQ(hud.opacity(), 1.0);

    for (int press = 0; press < 2; ++press) {
        advance(500ms);
        ASSERT_TRUE(hud.show(0.5625, kReceiverDisplay, "iMac brightness"));
        EXPECT_TRUE(hud.isUp());
        EXPECT_DOUBLE_EQ(hud.opacity(), 1.0);
    }
    advance(1490ms);
    EXPECT_DOUBLE_EQ(hud.opacity(), 1.0) << "hidden before 1.5 s after the third showing";
    advance(260ms);
    EXPECT_TRUE(hud.isUp());
    EXPECT_GT(hud.opacity(), 0.2);
    EXPECT_LT(hud.opacity(), 0.8);
    advance(300ms);
    EXPECT_FALSE(hud.isUp());
    EXPECT_LT(hud.opacity(), QELBrightnessHUD::kHiddenBelow);
}

TEST_F(BrightnessHUD, AShowingDuringTheFadeOutBringsItBack) {
    QELBrightnessHUD hud(environment());
    ASSERT_TRUE(hud.show(0.5, kReceiverDisplay, "iMac brightness"));
    advance(1500ms + 250ms); // halfway out
    const double caught = hud.opacity();
    EXPECT_GT(caught, 0.2);
    EXPECT_LT(caught, 0.8);
    ASSERT_TRUE(hud.show(0.5, kReceiverDisplay, "iMac brightness"));
    advance(120ms);
    EXPECT_DOUBLE_EQ(hud.opacity(), 1.0);
    advance(1000ms);
    EXPECT_TRUE(hud.isUp());
    advance(1000ms);
    EXPECT_FALSE(hud.isUp());
}

TEST_F(BrightnessHUD, ReducedMotionShowsAndHidesAtOnce) {
    options.reduceMotion = true;
    QELBrightnessHUD hud(environment());
    ASSERT_TRUE(hud.show(0.5, kReceiverDisplay, "iMac brightness"));
    EXPECT_DOUBLE_EQ(hud.opacity(), 1.0);
    clock.advance(1499ms);
    EXPECT_TRUE(hud.isUp());
    clock.advance(1ms);
    EXPECT_FALSE(hud.isUp());
}

TEST_F(BrightnessHUD, PlacedNearTheBottomOfTheReceiversScreenAndAnnounced) {
    QELBrightnessHUD hud(environment());
    ASSERT_TRUE(hud.show(0.53, kReceiverDisplay, "iMac brightness"));
    ASSERT_TRUE(hud.show(1.7, kReceiverDisplay, "iMac 亮度"));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect frame = hud.panel()->geometry();
    EXPECT_EQ(frame.size(), QSize(200, 200));
    EXPECT_EQ(frame.center().x(), screen.center().x());
    EXPECT_EQ(screen.y() + screen.height() - (frame.y() + frame.height()), 140);
    EXPECT_EQ(hud.announcements(), (std::vector<QString>{"iMac brightness 53%", "iMac 亮度 100%"}));
    const Qt::WindowFlags flags = hud.panel()->windowFlags();
    for (Qt::WindowType flag : {Qt::Tool, Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint,
                                Qt::WindowTransparentForInput, Qt::WindowDoesNotAcceptFocus})
        EXPECT_TRUE(flags.testFlag(flag)) << flag;
}

TEST_F(BrightnessHUD, ADisplayThatIsGoneChangesNothing) {
    QELBrightnessHUD hud(environment());
    EXPECT_FALSE(hud.show(0.5, kReceiverDisplay + 1, "iMac brightness"));
    EXPECT_EQ(hud.panel(), nullptr);

    ASSERT_TRUE(hud.show(0.25, kReceiverDisplay, "iMac brightness"));
    advance(200ms);
    displayGone = true;
    EXPECT_FALSE(hud.show(0.75, kReceiverDisplay, "iMac brightness"));
    EXPECT_DOUBLE_EQ(hud.model().level(), 0.25);
    EXPECT_EQ(hud.announcements().size(), 1u);
    EXPECT_TRUE(hud.isUp());
    EXPECT_DOUBLE_EQ(hud.opacity(), 1.0);
}

// The view drawn alone, off screen, over a transparent image.
QImage render(QELBrightnessHUDView& view) {
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.convertToFormat(QImage::Format_ARGB32);
}

// How dark a point of the bar is against the background: the fill is darker than the track.
int darkness(const QImage& image, QPointF at) {
    return 255 - qGray(image.pixel(at.toPoint()));
}

TEST_F(BrightnessHUD, ScreenshotsShowTheSegmentsAndTheBackground) {
    struct Shot {
        const char* name;
        const char* label;
        bool solid;
    };
    for (const Shot& shot : {Shot{"en", "iMac brightness", false}, Shot{"zh", "iMac 亮度", false},
                             Shot{"solid", "iMac brightness", true}}) {
        SCOPED_TRACE(shot.name);
        options.reduceTransparency = shot.solid;
        QELBrightnessHUD hud(environment());
        ASSERT_TRUE(hud.show(0.53, kReceiverDisplay, shot.label));
        QELBrightnessHUDView& view = *hud.view();
        const QImage image = render(view);
        testkit::saveShot(image, QString("hud-%1.png").arg(shot.name));

        const int background = darkness(image, {100, 6});
        auto fillAt = [&](int index, qreal along) {
            const QRectF segment = view.segmentRect(index);
            return darkness(image, {segment.x() + segment.width() * along, segment.center().y()});
        };
        const int full = fillAt(0, 0.5);
        const int empty = fillAt(15, 0.5);
        EXPECT_GT(full, empty + 60);
        EXPECT_GT(empty, background);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(fillAt(i, 0.5), full) << "segment " << i;
        EXPECT_EQ(fillAt(8, 0.2), full) << "the ninth segment's filled part";
        EXPECT_EQ(fillAt(8, 0.8), empty) << "the ninth segment's empty part";
        for (int i = 9; i < 16; ++i)
            EXPECT_EQ(fillAt(i, 0.5), empty) << "segment " << i;
        // The sun is drawn in the middle of the space above the bar.
        EXPECT_GT(darkness(image, view.symbolRect().center()), full - 40);

        const int alpha = qAlpha(image.pixel(100, 6));
        if (shot.solid)
            EXPECT_EQ(alpha, 255);
        else
            EXPECT_LT(alpha, 255);
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "rounded corners";
    }
}

TEST_F(BrightnessHUD, IncreasedContrastDrawsABorder) {
    QImage plainImage, outlinedImage;
    for (bool outlined : {false, true}) {
        options.increaseContrast = outlined;
        QELBrightnessHUD hud(environment());
        ASSERT_TRUE(hud.show(0.5, kReceiverDisplay, "iMac brightness"));
        (outlined ? outlinedImage : plainImage) = render(*hud.view());
    }
    EXPECT_GT(darkness(outlinedImage, {100, 0}), darkness(plainImage, {100, 0}) + 20);
}

} // namespace
} // namespace lumivane
