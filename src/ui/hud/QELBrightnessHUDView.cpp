#include "ui/hud/QELBrightnessHUDView.h"

#include "model/QELBrightnessRules.h"
#include "ui/hud/QELBrightnessHUDModel.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

namespace lumivane {

namespace {

// The sun: a disc and eight rounded rays, one colour, tinted when drawn.
constexpr const char* kSunSymbol = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64">
<circle cx="32" cy="32" r="13" fill="#000"/>
<g stroke="#000" stroke-width="5" stroke-linecap="round">
<line x1="32" y1="3" x2="32" y2="11"/><line x1="32" y1="53" x2="32" y2="61"/>
<line x1="3" y1="32" x2="11" y2="32"/><line x1="53" y1="32" x2="61" y2="32"/>
<line x1="11.5" y1="11.5" x2="17.2" y2="17.2"/><line x1="46.8" y1="46.8" x2="52.5" y2="52.5"/>
<line x1="11.5" y1="52.5" x2="17.2" y2="46.8"/><line x1="46.8" y1="17.2" x2="52.5" y2="11.5"/>
</g></svg>)svg";

// The translucent background stands in for the desktop's blurred HUD material.
constexpr int kTranslucentAlpha = 200;
constexpr qreal kTrackOpacity = 0.18;
constexpr qreal kFillOpacity = 0.85;
constexpr qreal kBorderOpacity = 0.5;
// Regular layout: the bar's padding left, right and below.
constexpr qreal kBarSidePadding = 20;
constexpr qreal kBarBottomPadding = 22;
// Compact layout: symbol and bar side by side.
constexpr qreal kCompactSidePadding = 18;
constexpr qreal kCompactSpacing = 12;

QColor withOpacity(QColor colour, qreal opacity) {
    colour.setAlphaF(colour.alphaF() * opacity);
    return colour;
}

} // namespace

const QELBrightnessHUDView::Layout& QELBrightnessHUDView::layout(bool compact) {
    static const Layout regular{QSize(200, 200), 18, 76, 0.85, 7};
    static const Layout wide{QSize(260, 54), 16, 18, 1.0, 6};
    return compact ? wide : regular;
}

QELBrightnessHUDView::QELBrightnessHUDView(QELBrightnessHUDModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName("brightnessHUDView");
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(layout(model_.compact()).size);
    connect(&model_, &QELBrightnessHUDModel::changed, this, &QELBrightnessHUDView::refresh);
    refresh();
}

void QELBrightnessHUDView::refresh() {
    // One element for assistive technology: the label, then the level.
    setAccessibleName(model_.label());
    setAccessibleDescription(QString::asprintf("%lld", static_cast<long long>(model_.percent())) + "%");
    update();
}

QRectF QELBrightnessHUDView::symbolRect() const {
    const Layout& l = layout(model_.compact());
    if (model_.compact())
        return QRectF(kCompactSidePadding, (height() - l.symbolSize) / 2, l.symbolSize, l.symbolSize);
    // Centred in the space above the bar.
    const qreal free = height() - kBarBottomPadding - l.barHeight;
    return QRectF((width() - l.symbolSize) / 2, (free - l.symbolSize) / 2, l.symbolSize, l.symbolSize);
}

QRectF QELBrightnessHUDView::barRect() const {
    const Layout& l = layout(model_.compact());
    if (model_.compact()) {
        const qreal left = kCompactSidePadding + l.symbolSize + kCompactSpacing;
        return QRectF(left, (height() - l.barHeight) / 2, width() - kCompactSidePadding - left, l.barHeight);
    }
    return QRectF(kBarSidePadding, height() - kBarBottomPadding - l.barHeight, width() - 2 * kBarSidePadding,
                  l.barHeight);
}

QRectF QELBrightnessHUDView::segmentRect(int index) const {
    const QRectF bar = barRect();
    const int count = QELBrightnessRules::kHUDSegments;
    const qreal each = (bar.width() - kSegmentGap * (count - 1)) / count;
    return QRectF(bar.x() + index * (each + kSegmentGap), bar.y(), each, bar.height());
}

void QELBrightnessHUDView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintBackground(painter);
    paintSymbol(painter);
    paintSegments(painter);
}

void QELBrightnessHUDView::paintBackground(QPainter& painter) const {
    const Layout& l = layout(model_.compact());
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), l.cornerRadius, l.cornerRadius);
    QColor fill = palette().color(QPalette::Window);
    if (!model_.solid()) fill.setAlpha(kTranslucentAlpha);
    painter.fillPath(shape, fill);
    if (model_.outlined()) {
        QPainterPath inner;
        inner.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), l.cornerRadius - 0.5,
                             l.cornerRadius - 0.5);
        painter.setPen(QPen(withOpacity(palette().color(QPalette::WindowText), kBorderOpacity), 1));
        painter.drawPath(inner);
    }
}

void QELBrightnessHUDView::paintSymbol(QPainter& painter) const {
    const Layout& l = layout(model_.compact());
    const QRectF area = symbolRect();
    const qreal scale = painter.device()->devicePixelRatioF();
    QImage symbol((area.size() * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    symbol.fill(Qt::transparent);
    {
        QPainter symbolPainter(&symbol);
        QSvgRenderer renderer{QByteArray(kSunSymbol)};
        renderer.render(&symbolPainter);
        symbolPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        symbolPainter.fillRect(symbol.rect(), palette().color(QPalette::WindowText));
    }
    symbol.setDevicePixelRatio(scale);
    painter.save();
    painter.setOpacity(l.symbolOpacity);
    painter.drawImage(area.topLeft(), symbol);
    painter.restore();
}

void QELBrightnessHUDView::paintSegments(QPainter& painter) const {
    const QColor primary = palette().color(QPalette::WindowText);
    const auto fractions = QELBrightnessRules::segments(model_.level());
    for (int i = 0; i < static_cast<int>(fractions.size()); ++i) {
        const QRectF track = segmentRect(i);
        painter.fillRect(track, withOpacity(primary, kTrackOpacity));
        if (fractions[i] > 0) {
            QRectF fill = track;
            fill.setWidth(track.width() * fractions[i]);
            painter.fillRect(fill, withOpacity(primary, kFillOpacity));
        }
    }
}

} // namespace lumivane
