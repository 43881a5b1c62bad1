#include "ui/kit/QELElidingLabel.h"

#include <QFontMetrics>
#include <QResizeEvent>

#include <algorithm>

namespace lumivane {

namespace {

// What the label's hints stay within: a line of a few dozen characters, never one whole overlong word.
constexpr int kPreferredCharacters = 40;
constexpr int kMinimumCharacters = 8;

} // namespace

QELElidingLabel::QELElidingLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

void QELElidingLabel::setText(const QString& text) {
    full_ = text;
    refit();
}

int QELElidingLabel::characters(int count) const {
    return fontMetrics().averageCharWidth() * count;
}

QString QELElidingLabel::fitted(int width) const {
    if (width <= 0) return full_;
    const QFontMetrics metrics = fontMetrics();
    QStringList lines = full_.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        QStringList words = line.split(QLatin1Char(' '));
        for (QString& word : words)
            if (metrics.horizontalAdvance(word) > width)
                word = metrics.elidedText(word, Qt::ElideRight, width);
        line = words.join(QLatin1Char(' '));
    }
    return lines.join(QLatin1Char('\n'));
}

void QELElidingLabel::refit() {
    // Before its first layout the label's width means nothing: the text stays whole until then.
    const QString shown = fitted(laidOut_ ? contentsRect().width() : 0);
    if (QLabel::text() != shown) QLabel::setText(shown);
    setToolTip(shown == full_ ? QString() : full_);
}

void QELElidingLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    laidOut_ = true;
    refit();
}

int QELElidingLabel::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    const int inner = width - margins.left() - margins.right();
    if (full_.isEmpty() || inner <= 0) return QLabel::heightForWidth(width);
    const QRect needed = fontMetrics().boundingRect(QRect(0, 0, inner, 1 << 20),
                                                    Qt::TextWordWrap | alignment(), fitted(inner));
    return needed.height() + margins.top() + margins.bottom();
}

QSize QELElidingLabel::sizeHint() const {
    const QSize own = QLabel::sizeHint();
    const int widest = characters(kPreferredCharacters);
    if (own.width() <= widest) return own;
    return {widest, heightForWidth(widest)};
}

QSize QELElidingLabel::minimumSizeHint() const {
    const QSize own = QLabel::minimumSizeHint();
    return {std::min(own.width(), characters(kMinimumCharacters)), own.height()};
}

QELElidingLabel* qelElidingLabel(const QString& objectName, const QFont& font, QELPalette::Role color,
                                 QWidget* parent) {
    auto* label = new QELElidingLabel(parent);
    label->setObjectName(objectName);
    label->setFont(font);
    QELPalette::paintText(*label, color);
    return label;
}

} // namespace lumivane
