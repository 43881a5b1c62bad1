#pragma once
#include "ui/kit/QELPalette.h"

#include <QLabel>
#include <QString>

namespace lumivane {

// A wrapping plain-text label for text from outside that may hold a word longer than a line (an
// address pasted whole): such a word is cut with "…" at the label's width, the whole
// text goes to the tooltip, and the label never asks its layout for that word's width, so the
// card around it keeps its size. Set the text through this type: QLabel::setText is hidden.
class QELElidingLabel final : public QLabel {
public:
    explicit QELElidingLabel(QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& fullText() const { return full_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The text as it fits `width` pixels: each word wider than that shortened to it.
    QString fitted(int width) const;
    void refit();
    // The narrowest width the label asks for, and the widest it prefers, in characters of its font.
    int characters(int count) const;

    QString full_;
    bool laidOut_ = false;
};

// One in a font and a colour role, named for tests and assistive tools.
QELElidingLabel* qelElidingLabel(const QString& objectName, const QFont& font, QELPalette::Role color,
                                 QWidget* parent = nullptr);

} // namespace lumivane
