#include "ui/hud/QELBrightnessHUD.h"

#include "ui/hud/QELBrightnessHUDScreens.h"
#include "ui/hud/QELBrightnessHUDView.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace lumivane {

namespace {

// Fade steps at about the display's rate; the clock decides how far each one has come.
constexpr Nanos kFadeTick = std::chrono::milliseconds(16);

} // namespace

QELBrightnessHUD::QELBrightnessHUD(Environment environment)
    : clock_(environment.clock ? *environment.clock : Clock::system()), environment_(std::move(environment)),
      hideTimer_(clock_), fadeTimer_(clock_) {
    if (!environment_.screenFor) environment_.screenFor = qelScreenShowingDisplay;
    if (!environment_.displayOptions) {
        auto desktop = std::make_shared<QELBrightnessHUDDesktopOptions>();
        environment_.displayOptions = [desktop] { return desktop->current(); };
    }
}

QELBrightnessHUD::QELBrightnessHUD() : QELBrightnessHUD(Environment{}) {}

QELBrightnessHUD::~QELBrightnessHUD() = default;

bool QELBrightnessHUD::isUp() const {
    return panel_ && panel_->isVisible();
}

bool QELBrightnessHUD::show(double level, DisplayID display, const std::string& label) {
    QScreen* screen = environment_.screenFor(display);
    if (!screen) return false;
    const QELBrightnessHUDDisplayOptions options = environment_.displayOptions();
    const double shown = std::isfinite(level) ? std::clamp(level, 0.0, 1.0) : 1.0;
    model_.set(shown, QString::fromStdString(label), options.reduceTransparency, options.increaseContrast);
    reduceMotion_ = options.reduceMotion;
    if (!panel_) makePanel();
    placeOn(*screen);
    bringUp(options.reduceMotion);
    announce();
    hideTimer_.startOnce(kHideAfter, [this] { fadeOut(); });
    return true;
}

void QELBrightnessHUD::makePanel() {
    panel_ =
        std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                               Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
    panel_->setObjectName("brightnessHUD");
    panel_->setAttribute(Qt::WA_TranslucentBackground);
    panel_->setAttribute(Qt::WA_ShowWithoutActivating);
    panel_->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(panel_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new QELBrightnessHUDView(model_, panel_.get());
    layout->addWidget(view_);
    panel_->setFixedSize(QELBrightnessHUDView::layout(model_.compact()).size);
}

void QELBrightnessHUD::placeOn(QScreen& screen) {
    const QSize size = QELBrightnessHUDView::layout(model_.compact()).size;
    if (panel_->screen() != &screen) panel_->setScreen(&screen);
    if (model_.compact()) {
        const QRect area = screen.availableGeometry();
        panel_->move(area.x() + area.width() - size.width() - kCompactRightInset,
                     area.y() + kCompactTopInset);
        return;
    }
    const QRect area = screen.geometry();
    panel_->move(area.x() + (area.width() - size.width()) / 2,
                 area.y() + area.height() - kBottomOffset - size.height());
}

void QELBrightnessHUD::bringUp(bool reduceMotion) {
    // Already up at full opacity (and not fading): nothing to do but restart the hide.
    if (isUp() && opacity_ >= 1.0 && !fadeTimer_.isActive()) return;
    if (!isUp()) {
        setOpacity(reduceMotion ? 1.0 : 0.0);
        panel_->show();
        panel_->raise();
    }
    if (reduceMotion) {
        fadeTimer_.stop();
        setOpacity(1.0);
        return;
    }
    // A panel caught fading out comes back from where it is.
    animate(1.0, kFadeIn, nullptr);
}

void QELBrightnessHUD::announce() {
    const QString text = model_.label() + " " + QString::number(model_.percent()) + "%";
    announcements_.push_back(text);
    if (!QAccessible::isActive()) return;
    // Qt 6.4 has no announcement event: an alert on the element named with the text is what
    // screen readers speak.
    view_->setAccessibleName(text);
    QAccessibleEvent event(view_, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

void QELBrightnessHUD::fadeOut() {
    if (!isUp()) return;
    if (reduceMotion_) {
        fadeTimer_.stop();
        setOpacity(0);
        panel_->hide();
        return;
    }
    animate(0.0, kFadeOut, [this] {
        // A showing that came in meanwhile keeps it up.
        if (opacity_ < kHiddenBelow) panel_->hide();
    });
}

void QELBrightnessHUD::animate(double to, Nanos duration, std::function<void()> done) {
    fade_ = Fade{opacity_, to, clock_.uptime(), duration, std::move(done)};
    scheduleTick();
}

void QELBrightnessHUD::scheduleTick() {
    // The last step lands on the fade's end, so it finishes on time.
    const Nanos remaining = fade_.start + fade_.duration - clock_.uptime();
    fadeTimer_.startOnce(std::clamp(remaining, Nanos(1), kFadeTick), [this] { tick(); });
}

void QELBrightnessHUD::tick() {
    const double progress =
        std::min(1.0, std::chrono::duration<double>(clock_.uptime() - fade_.start).count() /
                          std::chrono::duration<double>(fade_.duration).count());
    setOpacity(fade_.from + (fade_.to - fade_.from) * progress);
    if (progress < 1.0) return scheduleTick();
    if (auto done = std::move(fade_.done)) done();
}

void QELBrightnessHUD::setOpacity(double value) {
    opacity_ = value;
    // The offscreen platform of tests and snapshots has no window opacity, only this record.
    if (panel_ && QGuiApplication::platformName() != "offscreen") panel_->setWindowOpacity(value);
}

} // namespace lumivane
