#include "shell/QELSnapshot.h"

#include "ui/kit/QELPalette.h"
#include "ui/kit/QELStyle.h"
#include "ui/kit/QELTextStyle.h"
#include "ui/kit/QELWidgetCapture.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>
#include <cstdlib>

namespace lumivane::QELSnapshot {

Appearance appearance() {
    const QByteArray value = qgetenv("QEL_SNAPSHOT_APPEARANCE");
    if (value == "light") return Appearance::light;
    if (value == "dark") return Appearance::dark;
    return Appearance::system;
}

void prepareApplication() {
    QApplication::setStyle(new QELStyle);
    QStringList families;
    for (const char* family : {"DejaVu Sans", "Noto Sans CJK SC"})
        if (QFontDatabase::families().contains(family)) families << family;
    if (families.isEmpty()) return;
    QFont font(families.front());
    font.setPixelSize(13);
    font.setFamilies(families);
    QApplication::setFont(font);
}

void applyAppearance() {
    switch (appearance()) {
    case Appearance::light:
        QELPalette::setDark(false);
        break;
    case Appearance::dark:
        QELPalette::setDark(true);
        break;
    case Appearance::system:
        QELPalette::follow();
        break;
    }
    QApplication::setPalette(QELPalette::palette(QELPalette::isDark()));
}

std::optional<double> requestedScale() {
    const QByteArray value = qgetenv("QEL_SNAPSHOT_SCALE");
    if (value.isEmpty()) return std::nullopt;
    char* end = nullptr;
    const double scale = std::strtod(value.constData(), &end);
    if (end == value.constData() || *end != '\0' || !std::isfinite(scale) || !(scale > 0))
        return std::nullopt;
    return scale;
}

double scale() {
    if (auto requested = requestedScale()) return *requested;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

namespace {

bool fits(double pixels) {
    return pixels <= kMaxPixels;
}

// The scale an image of `points` is drawn at: `scale`, or 1 when that would be too large.
double drawnScale(QSize points, double scale) {
    const double width = std::round(points.width() * scale);
    const double height = std::round(points.height() * scale);
    return fits(width) && fits(height) ? scale : 1.0;
}

QImage canvas(QSize points, const QColor& fill) {
    const double at = drawnScale(points, scale());
    QImage image(pixelSize(points, at), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return image;
    image.setDevicePixelRatio(at);
    image.fill(fill);
    return image;
}

QColor windowColor() {
    return QApplication::palette().color(QPalette::Window);
}

QColor titleBarColor() {
    return isDark() ? windowColor().lighter(135) : windowColor().darker(106);
}

// Close and minimise at the right end of the bar; the windows are not resizable, so no maximise.
void drawWindowButtons(QPainter& painter, int width) {
    const QColor mark = QELPalette::color(QELPalette::Role::muted);
    QPen pen(mark, 1.4);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const qreal middle = kTitleBarHeight / 2.0;
    const qreal close = width - 18;
    painter.drawLine(QPointF(close - 4, middle - 4), QPointF(close + 4, middle + 4));
    painter.drawLine(QPointF(close - 4, middle + 4), QPointF(close + 4, middle - 4));
    const qreal minimise = close - 26;
    painter.drawLine(QPointF(minimise - 4, middle + 3), QPointF(minimise + 4, middle + 3));
}

} // namespace

QSize pixelSize(QSize points, double scale) {
    const double at = drawnScale(points, scale);
    return {static_cast<int>(std::round(points.width() * at)),
            static_cast<int>(std::round(points.height() * at))};
}

void layOut(QWidget& view) {
    // Shown without a screen, so that wrapping texts take their height at the view's real width.
    view.setAttribute(Qt::WA_DontShowOnScreen, true);
    view.ensurePolished();
    view.show();
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::sendPostedEvents();
        if (QLayout* layout = view.layout()) layout->activate();
        view.adjustSize();
    }
}

QImage viewImage(QWidget& view) {
    layOut(view);
    return QELWidgetCapture::render(view, drawnScale(view.size(), scale()),
                                    QWidget::DrawWindowBackground | QWidget::DrawChildren);
}

QImage windowImage(QWidget& view, const QString& title) {
    layOut(view);
    const QSize points(view.width(), view.height() + kTitleBarHeight);
    QImage image = canvas(points, view.palette().color(QPalette::Window));
    if (image.isNull()) return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRect(0, 0, points.width(), kTitleBarHeight), titleBarColor());
    painter.fillRect(QRect(0, kTitleBarHeight - 1, points.width(), 1), separatorColor());
    QFont font = qelFont(QELTextStyle::body);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QApplication::palette().color(QPalette::WindowText));
    // Centred over the whole bar, clear of the buttons at the right.
    const QRect titleArea(60, 0, points.width() - 120, kTitleBarHeight - 1);
    painter.drawText(titleArea, Qt::AlignCenter | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(title, Qt::ElideRight, titleArea.width()));
    drawWindowButtons(painter, points.width());
    view.render(&painter, QPoint(0, kTitleBarHeight), {},
                QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return image;
}

bool writePng(const QImage& image, const std::filesystem::path& file) {
    if (image.isNull()) return false;
    return image.save(QString::fromStdString(file.string()), "PNG");
}

bool isDark() {
    return QELPalette::isDark();
}

QColor underPageColor() {
    return QELPalette::color(QELPalette::Role::underPage);
}

QColor separatorColor() {
    return QELPalette::color(QELPalette::Role::windowSeparator);
}

QWidget* settingsFrame(const QString& title, QWidget* content) {
    auto* frame = new QWidget;
    frame->setObjectName("settingsFrame");
    frame->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QLabel(title);
    bar->setObjectName("paneTitle");
    bar->setTextFormat(Qt::PlainText);
    bar->setAlignment(Qt::AlignCenter);
    bar->setFont(qelFont(QELTextStyle::headline));
    bar->setContentsMargins(0, 10, 0, 10);
    bar->setAutoFillBackground(true);
    QPalette barPalette = bar->palette();
    barPalette.setColor(QPalette::Window, titleBarColor());
    bar->setPalette(barPalette);
    column->addWidget(bar);

    auto* divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, separatorColor());
    divider->setPalette(dividerPalette);
    column->addWidget(divider);

    column->addWidget(content);
    return frame;
}

} // namespace lumivane::QELSnapshot
