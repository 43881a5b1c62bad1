#include "ui/kit/QELSymbol.h"

#include "ui/kit/QELPalette.h"
#include "ui/kit/QELSymbolArt.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace lumivane {

namespace {

QByteArray tinted(const QString& name, const QColor& color) {
    QByteArray art = qelSymbolArt(name);
    art.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    if (color.alpha() < 255)
        art.replace("<svg ", "<svg opacity=\"" + QByteArray::number(color.alphaF(), 'f', 3) + "\" ");
    return art;
}

class SymbolEngine final : public QIconEngine {
public:
    SymbolEngine(QString name, QColor color) : name_(std::move(name)), color_(color) {}
    SymbolEngine(QString name, QELPalette::Role role) : name_(std::move(name)), role_(role) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QColor color = role_ ? QELPalette::color(*role_) : color_;
        if (mode == QIcon::Disabled) color.setAlphaF(color.alphaF() * 0.4);
        paintQELSymbol(*painter, rect, name_, color);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        QPixmap pixmap(size * scale);
        pixmap.fill(Qt::transparent);
        pixmap.setDevicePixelRatio(scale);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return pixmap;
    }
    QIconEngine* clone() const override { return new SymbolEngine(*this); }

private:
    QString name_;
    QColor color_;
    std::optional<QELPalette::Role> role_;
};

} // namespace

void paintQELSymbol(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color) {
    QSvgRenderer renderer(tinted(name, color));
    if (!renderer.isValid()) return;
    renderer.setAspectRatioMode(Qt::KeepAspectRatio);
    renderer.render(&painter, rect);
}

QIcon qelSymbolIcon(const QString& name, const QColor& color) {
    return QIcon(new SymbolEngine(name, color));
}

QIcon qelSymbolIcon(const QString& name, QELPalette::Role role) {
    return QIcon(new SymbolEngine(name, role));
}

QELSymbol::QELSymbol(const QString& name, std::optional<QColor> tint, int size, QWidget* parent)
    : QWidget(parent), name_(name), tint_(tint), size_(size) {
    setObjectName("symbol");
    setAccessibleName({});
    setFixedSize(size_, size_);
}

QELSymbol::QELSymbol(const QString& name, QELPalette::Role tint, int size, QWidget* parent)
    : QELSymbol(name, std::nullopt, size, parent) {
    tintRole_ = tint;
}

void QELSymbol::setSymbol(const QString& name, std::optional<QColor> tint) {
    if (name == name_ && tint == tint_ && !tintRole_) return;
    name_ = name;
    tint_ = tint;
    tintRole_.reset();
    update();
}

QColor QELSymbol::color() const {
    if (tintRole_) return QELPalette::color(*tintRole_);
    return tint_ ? *tint_ : QELPalette::color(QELPalette::Role::muted);
}

QSize QELSymbol::sizeHint() const {
    return {size_, size_};
}

void QELSymbol::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintQELSymbol(painter, rect(), name_, color());
}

} // namespace lumivane
