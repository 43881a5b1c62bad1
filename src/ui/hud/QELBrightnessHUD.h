#pragma once
#include "model/QELBrightnessHUDPort.h"
#include "platform/MainThread.h"
#include "ui/hud/QELBrightnessHUDDisplayOptions.h"
#include "ui/hud/QELBrightnessHUDModel.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QScreen;

namespace lumivane {

class QELBrightnessHUDView;

// The floating brightness indicator: a frameless, click-through window that never takes focus,
// shown on the screen of the receiver's display, kept up while showings keep coming and faded
// out 1.5 s after the last one. Main thread only.
class QELBrightnessHUD final : public QELBrightnessHUDPort {
public:
    static constexpr Nanos kFadeIn = std::chrono::milliseconds(120);
    static constexpr Nanos kHideAfter = std::chrono::milliseconds(1500);
    static constexpr Nanos kFadeOut = std::chrono::milliseconds(500);
    static constexpr double kHiddenBelow = 0.01;
    // Regular layout: the bottom edge this far above the bottom of the screen.
    static constexpr int kBottomOffset = 140;
    // Compact layout: in from the right and down from the top of the available area.
    static constexpr int kCompactRightInset = 12;
    static constexpr int kCompactTopInset = 8;

    struct Environment {
        Clock* clock = nullptr; // Clock::system() when null
        // The screen showing a display; qelScreenShowingDisplay when empty.
        std::function<QScreen*(DisplayID)> screenFor;
        // The desktop's accessibility choices; QELBrightnessHUDDesktopOptions' when empty.
        std::function<QELBrightnessHUDDisplayOptions()> displayOptions;
    };

    QELBrightnessHUD();
    explicit QELBrightnessHUD(Environment environment);
    ~QELBrightnessHUD() override;

    bool show(double level, DisplayID display, const std::string& label) override;

    QELBrightnessHUDModel& model() { return model_; }
    // The window, made on the first successful showing and kept; null before.
    QWidget* panel() const { return panel_.get(); }
    QELBrightnessHUDView* view() const { return view_; }
    double opacity() const { return opacity_; }
    bool isUp() const;
    // What was announced to assistive technology, oldest first.
    const std::vector<QString>& announcements() const { return announcements_; }

private:
    struct Fade {
        double from = 0;
        double to = 0;
        Nanos start{0};
        Nanos duration{0};
        std::function<void()> done;
    };

    void makePanel();
    void placeOn(QScreen& screen);
    void bringUp(bool reduceMotion);
    void announce();
    void fadeOut();
    void animate(double to, Nanos duration, std::function<void()> done);
    void scheduleTick();
    void tick();
    void setOpacity(double value);

    Clock& clock_;
    Environment environment_;
    QELBrightnessHUDModel model_;
    std::unique_ptr<QWidget> panel_;
    QELBrightnessHUDView* view_ = nullptr;
    double opacity_ = 0;
    bool reduceMotion_ = false;
    MainTimer hideTimer_;
    MainTimer fadeTimer_;
    Fade fade_;
    std::vector<QString> announcements_;
};

} // namespace lumivane
