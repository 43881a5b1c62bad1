#pragma once
#include <QWidget>

namespace lumivane {

class QELBrightnessHUDModel;

// The HUD's content: a rounded background, the sun symbol and the sixteen-segment bar, drawn
// from the model alone and redrawn on its changed().
class QELBrightnessHUDView : public QWidget {
    Q_OBJECT
public:
    struct Layout {
        QSize size;
        qreal cornerRadius;
        qreal symbolSize;
        qreal symbolOpacity;
        qreal barHeight;
    };
    static const Layout& layout(bool compact);
    static constexpr qreal kSegmentGap = 2;

    explicit QELBrightnessHUDView(QELBrightnessHUDModel& model, QWidget* parent = nullptr);

    // Where segment i of the bar lies, in the view's coordinates.
    QRectF segmentRect(int index) const;
    QRectF symbolRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    QRectF barRect() const;
    void paintBackground(QPainter& painter) const;
    void paintSymbol(QPainter& painter) const;
    void paintSegments(QPainter& painter) const;

    QELBrightnessHUDModel& model_;
};

} // namespace lumivane
