#include "console/statusitem/KGMenuToggleRowView.h"

#include "ui/kit/QELPalette.h"
#include "ui/kit/QELSymbol.h"
#include "ui/kit/QELTextStyle.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>

namespace lumivane {

namespace {

// A round button drawn in its state's colours with its symbol in the middle.
class RoundToggle final : public QAbstractButton {
public:
    RoundToggle(QString symbol, QWidget* parent) : QAbstractButton(parent), symbol_(std::move(symbol)) {
        setCheckable(true);
        setFocusPolicy(Qt::NoFocus);
    }
    void setLook(QColor fill, QColor tint) {
        fill_ = fill;
        tint_ = tint;
        update();
    }
    QColor fill() const { return fill_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill_);
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        const qreal side = 18;
        paintQELSymbol(painter, QRectF((width() - side) / 2, (height() - side) / 2, side, side), symbol_,
                       tint_);
    }
    // The row keeps the state: a click only reports.
    void nextCheckState() override {}

private:
    QString symbol_;
    QColor fill_;
    QColor tint_;
};

QLabel* rowLabel(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(font);
    return label;
}

// The label's text cut at its tail with "…" to fit its width.
void elide(QLabel& label) {
    label.setText(label.fontMetrics().elidedText(label.text(), Qt::ElideRight, label.width()));
}

} // namespace

KGMenuToggleRowView::KGMenuToggleRowView(std::vector<KGMenuToggleSpec> specs, int width, int leadingInset,
                                         QWidget* parent)
    : QWidget(parent), specs_(std::move(specs)) {
    setObjectName("toggleRow");
    setFixedSize(width, kHeight);
    build(width, leadingInset);
}

void KGMenuToggleRowView::build(int width, int leadingInset) {
    if (specs_.empty()) return;
    const double column = double(width - 2 * leadingInset) / double(specs_.size());
    for (size_t i = 0; i < specs_.size(); ++i) {
        const KGMenuToggleSpec& spec = specs_[i];
        const double x = leadingInset + double(i) * column;
        const double centre = x + column / 2;
        auto* button = new RoundToggle(spec.symbol, this);
        button->setObjectName("toggle");
        button->setGeometry(int(centre - kButtonSize / 2.0), 6, kButtonSize, kButtonSize);
        button->setAccessibleName(spec.title);
        applyStyle(*button, spec.isOn);
        const int index = static_cast<int>(i);
        connect(button, &QAbstractButton::clicked, this, [this, index] { tapped(index); });
        buttons_.push_back(button);

        QLabel* caption = rowLabel(spec.title, qelFont(QELTextStyle::caption, QELTextTrait::medium), this);
        caption->setObjectName("toggleTitle");
        caption->setGeometry(int(x), 48, int(column), 14);
        elide(*caption);
        QLabel* state = rowLabel(spec.stateText, qelFont(QELTextStyle::caption2), this);
        QELPalette::paintText(*state, QELPalette::Role::secondaryText);
        state->setObjectName("toggleState");
        state->setGeometry(int(x), 62, int(column), 13);
        elide(*state);
        stateFields_.push_back(state);
    }
}

void KGMenuToggleRowView::applyStyle(QAbstractButton& button, bool on) {
    const bool dark = QELPalette::isDark();
    static_cast<RoundToggle&>(button).setLook(
        QELPalette::color(on ? QELPalette::Role::accent : QELPalette::Role::controlOff, dark),
        on ? QColor(Qt::white) : palette().color(QPalette::WindowText));
    button.setChecked(on);
}

bool KGMenuToggleRowView::isOn(int index) const {
    if (auto found = states_.find(index); found != states_.end()) return found->second;
    return index >= 0 && index < static_cast<int>(specs_.size()) && specs_[static_cast<size_t>(index)].isOn;
}

QLabel* KGMenuToggleRowView::stateField(int index) const {
    return index >= 0 && index < static_cast<int>(stateFields_.size())
               ? stateFields_[static_cast<size_t>(index)]
               : nullptr;
}

void KGMenuToggleRowView::tapped(int index) {
    if (index < 0 || index >= static_cast<int>(specs_.size())) return;
    const bool on = !isOn(index);
    states_[index] = on;
    applyStyle(*buttons_[static_cast<size_t>(index)], on);
    if (QLabel* state = stateField(index)) state->setText(on ? onWord : offWord);
    // Last: the handler may rebuild the menu that holds this row.
    if (const auto& onToggle = specs_[static_cast<size_t>(index)].onToggle) onToggle(on);
}

} // namespace lumivane
