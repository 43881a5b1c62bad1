#include "ui/menu/KGMenuSliderTarget.h"

#include <QAbstractSlider>

#include <cmath>

namespace lumivane {

KGMenuSliderTarget::KGMenuSliderTarget(std::function<void(double)> onChange, QObject* parent)
    : QObject(parent), onChange_(std::move(onChange)) {}

int KGMenuSliderTarget::position(double value) {
    if (!(value > 0)) return 0; // also NaN
    if (value >= 1) return kSteps;
    return static_cast<int>(std::lround(value * kSteps));
}

double KGMenuSliderTarget::value(int position) {
    if (position <= 0) return 0;
    if (position >= kSteps) return 1;
    return static_cast<double>(position) / kSteps;
}

void KGMenuSliderTarget::attach(QAbstractSlider& slider) {
    slider.setRange(0, kSteps);
    slider.setTracking(true);
    connect(&slider, &QAbstractSlider::valueChanged, this, [this, &slider] { changed(slider); });
}

void KGMenuSliderTarget::changed(const QAbstractSlider& slider) {
    if (onChange_) onChange_(value(slider.value()));
}

} // namespace lumivane
