#pragma once
#include <QObject>

#include <functional>

class QAbstractSlider;

namespace lumivane {

// Forwards a slider's moves as a value from 0 to 1. The sliders of the menus run over whole steps
// from 0 to kSteps; a target attached to one reports every step while it is dragged, not only
// on release. Main thread only.
class KGMenuSliderTarget final : public QObject {
    Q_OBJECT
public:
    static constexpr int kSteps = 1000;

    explicit KGMenuSliderTarget(std::function<void(double)> onChange, QObject* parent = nullptr);

    // The slider's position for a value; values outside 0…1 are held at the ends.
    static int position(double value);
    // The value of a slider position.
    static double value(int position);

    // Gives the slider the range 0…kSteps and reports each of its value changes.
    void attach(QAbstractSlider& slider);
    // Reports the slider's current value.
    void changed(const QAbstractSlider& slider);

private:
    std::function<void(double)> onChange_;
};

} // namespace lumivane
