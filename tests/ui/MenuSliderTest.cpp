#include "ui/menu/KGMenuSliderTarget.h"
#include "ui/menu/QELMenuSliderRow.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace lumivane {
namespace {

TEST(MenuSliderTarget, MapsPositionsAndValues) {
    struct Case {
        double value;
        int position;
    };
    for (const Case c : std::vector<Case>{
             {0.0, 0}, {1.0, 1000}, {0.5, 500}, {0.0004, 0}, {0.0006, 1}, {-0.2, 0}, {1.7, 1000}, {NAN, 0}})
        EXPECT_EQ(KGMenuSliderTarget::position(c.value), c.position) << c.value;
    for (int position : {0, 1, 250, 999, 1000})
        EXPECT_DOUBLE_EQ(KGMenuSliderTarget::value(position), position / 1000.0);
    EXPECT_EQ(KGMenuSliderTarget::value(-5), 0.0);
    EXPECT_EQ(KGMenuSliderTarget::value(1200), 1.0);
}

TEST(MenuSliderTarget, ReportsEveryStepAndNothingWhileBuilt) {
    std::vector<double> sent;
    KGMenuSliderTarget target([&](double v) { sent.push_back(v); });
    QELMenuSliderRow row("Brightness", 0.25, "sun.min.fill", "sun.max.fill", target);
    EXPECT_TRUE(sent.empty()); // showing the current value sends nothing
    EXPECT_EQ(row.slider().value(), 250);
    EXPECT_EQ(row.slider().accessibleName(), "Brightness");
    row.slider().setValue(300);
    row.slider().setValue(301);
    EXPECT_EQ(sent, (std::vector<double>{0.3, 0.301}));
}

// A drag with the mouse from the left end past the right end: the slider reports while it moves,
// and the last report is 1.
TEST(MenuSliderTarget, DragSendsASequenceEndingAtOne) {
    std::vector<double> sent;
    KGMenuSliderTarget target([&](double v) { sent.push_back(v); });
    QELMenuSliderRow row("Brightness", 0.0, "sun.min.fill", "sun.max.fill", target);
    row.resize(QELMenuSliderRow::kWidth, QELMenuSliderRow::kHeight);
    row.show();
    QSlider& slider = row.slider();
    EXPECT_EQ(slider.width(), 226);

    QStyleOptionSlider option;
    option.initFrom(&slider);
    option.orientation = Qt::Horizontal;
    option.minimum = slider.minimum();
    option.maximum = slider.maximum();
    option.sliderPosition = slider.sliderPosition();
    option.sliderValue = slider.value();
    const QRect handle =
        slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider);
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, slider.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(&slider, &event);
    };
    QPoint at = handle.center();
    send(QEvent::MouseButtonPress, at, Qt::LeftButton);
    for (int x = at.x(); x <= slider.width() + 20; x += 20)
        send(QEvent::MouseMove, {x, at.y()}, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {slider.width() + 20, at.y()}, Qt::NoButton);

    ASSERT_GE(sent.size(), 5u);
    EXPECT_TRUE(std::is_sorted(sent.begin(), sent.end()));
    EXPECT_DOUBLE_EQ(sent.back(), 1.0);
}

} // namespace
} // namespace lumivane
