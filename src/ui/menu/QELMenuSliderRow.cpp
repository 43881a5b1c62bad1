#include "ui/menu/QELMenuSliderRow.h"

#include "ui/kit/QELSymbol.h"
#include "ui/menu/KGMenuSliderTarget.h"

#include <QHBoxLayout>
#include <QSlider>

namespace lumivane {

namespace {
constexpr int kMargin = 14;
constexpr int kGap = 8;
constexpr int kLowGlyph = 13;
constexpr int kHighGlyph = 17;
} // namespace

QELMenuSliderRow::QELMenuSliderRow(const QString& label, double value, const QString& lowGlyph,
                                   const QString& highGlyph, KGMenuSliderTarget& target, QWidget* parent)
    : QWidget(parent), slider_(new QSlider(Qt::Horizontal)) {
    setMinimumWidth(kWidth);
    setFixedHeight(kHeight);
    setToolTip(label);

    slider_->setObjectName("menuSlider");
    slider_->setAccessibleName(label);
    slider_->setFocusPolicy(Qt::StrongFocus);
    // The range first, so the value lands on the right step; attached after, so building the row
    // sends nothing.
    slider_->setRange(0, KGMenuSliderTarget::kSteps);
    slider_->setValue(KGMenuSliderTarget::position(value));
    target.attach(*slider_);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kMargin, 0, kMargin, 0);
    row->setSpacing(kGap);
    row->addWidget(new QELSymbol(lowGlyph, std::nullopt, kLowGlyph), 0, Qt::AlignVCenter);
    row->addWidget(slider_, 1, Qt::AlignVCenter);
    row->addWidget(new QELSymbol(highGlyph, std::nullopt, kHighGlyph), 0, Qt::AlignVCenter);
}

} // namespace lumivane
