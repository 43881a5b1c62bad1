#pragma once
#include <QWidget>

class QSlider;

namespace lumivane {

class KGMenuSliderTarget;

// One slider row of a menu, 300 × 28: the low glyph, a slider over the whole width between, the
// high glyph. The slider reports through `target` while it is dragged; the row does not own the
// target (the menu keeps its targets until it is rebuilt).
class QELMenuSliderRow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 300;
    static constexpr int kHeight = 28;

    QELMenuSliderRow(const QString& label, double value, const QString& lowGlyph, const QString& highGlyph,
                     KGMenuSliderTarget& target, QWidget* parent = nullptr);

    QSlider& slider() const { return *slider_; }

private:
    QSlider* slider_;
};

} // namespace lumivane
