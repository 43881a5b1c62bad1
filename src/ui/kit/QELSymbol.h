#pragma once
#include <QColor>
#include <QIcon>
#include <QWidget>

#include "ui/kit/QELPalette.h"

#include <optional>

namespace lumivane {

// An icon of one of the project's symbols in one colour, tinted when drawn, so it is sharp at
// every device pixel ratio.
QIcon qelSymbolIcon(const QString& name, const QColor& color);
// The same in a role's colour of the look when drawn, so it follows a switch to light or dark.
QIcon qelSymbolIcon(const QString& name, QELPalette::Role role);
// Draws a symbol into `rect` in `color`.
void paintQELSymbol(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color);

// The large picture at the head of a phase: the symbol at 34 pixels, dimmed unless tinted.
// Hidden from assistive tools.
class QELSymbol : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 34;

    QELSymbol(const QString& name, std::optional<QColor> tint, int size = kSize, QWidget* parent = nullptr);
    // Tinted in a role's colour of the look when drawn.
    QELSymbol(const QString& name, QELPalette::Role tint, int size = kSize, QWidget* parent = nullptr);

    const QString& name() const { return name_; }
    // Another symbol in the same place, for a view that shows one of several.
    void setSymbol(const QString& name, std::optional<QColor> tint);
    QColor color() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
    std::optional<QColor> tint_;
    std::optional<QELPalette::Role> tintRole_;
    int size_;
};

} // namespace lumivane
