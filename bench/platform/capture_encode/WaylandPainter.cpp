#include "WaylandPainter.h"

#include "ScreenAnimator.h"

#include "platform/CaptureTimeCode.h"
#include "platform/Clock.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace lumivane::bench {
namespace {

constexpr int kPaintedTile = kAnimatorTile;

// The colours of the X screen's tiles.
QColor paintedTileColour(int column, int row, long step) {
    return QColor::fromRgb(QRgb(animatorTileColour(column, row, step)));
}

class PaintingWindow : public QRasterWindow {
public:
    PaintingWindow() {
        tick_.setTimerType(Qt::PreciseTimer);
        connect(&tick_, &QTimer::timeout, this, [this] {
            ++step_;
            update(changedRegion());
        });
        tick_.start(1000 / 60);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        const int columns = (width() + kPaintedTile - 1) / kPaintedTile,
                  rows = (height() + kPaintedTile - 1) / kPaintedTile;
        // Everything once (and whenever the compositor asks for more than the band), then only the
        // band that moves, as on the X screen.
        const bool whole = event->region() != changedRegion() || !drawn_;
        if (whole) {
            painter.fillRect(QRect(QPoint(0, 0), size()), Qt::black);
            for (int row = 0; row < rows; ++row)
                for (int column = 0; column < columns; ++column)
                    painter.fillRect(column * kPaintedTile, row * kPaintedTile, kPaintedTile - 2,
                                     kPaintedTile - 2, paintedTileColour(column, row, 0));
        }
        const int band = std::max(1, columns / 8), first = int(step_ % columns);
        for (int row = 0; row < rows; ++row)
            for (int c = 0; c < band; ++c) {
                const int column = (first + c) % columns;
                painter.fillRect(column * kPaintedTile, row * kPaintedTile, kPaintedTile - 2,
                                 kPaintedTile - 2, paintedTileColour(column, row, step_));
            }
        // The time code last, stamped with the moment the drawing is complete.
        const int side = CaptureTimeCode::blockSize(width());
        const auto bits = CaptureTimeCode::bits(uint64_t(Clock::system().uptime().count() / 1000));
        for (int i = 0; i < CaptureTimeCode::kBits; ++i)
            painter.fillRect(i % CaptureTimeCode::kGrid * side, i / CaptureTimeCode::kGrid * side, side, side,
                             bits[size_t(i)] ? Qt::white : Qt::black);
        drawn_ = true;
        if (!said_ && screen() && size() == screen()->size()) {
            said_ = true;
            std::printf("on %dx%d\n", width(), height());
            std::fflush(stdout);
        }
    }

private:
    // The band's columns of this step and of the last (their old colours), and the time code.
    QRegion changedRegion() const {
        const int columns = std::max(1, (width() + kPaintedTile - 1) / kPaintedTile),
                  band = std::max(1, columns / 8);
        QRegion region(0, 0, CaptureTimeCode::codeSize(width()), CaptureTimeCode::codeSize(width()));
        for (long step : {step_ - 1, step_})
            for (int c = 0; c < band; ++c)
                region += QRect(int((step + c) % columns) * kPaintedTile, 0, kPaintedTile, height());
        return region;
    }

    QTimer tick_;
    long step_ = 1;
    bool drawn_ = false, said_ = false;
};

} // namespace

int runWaylandPainter(int argc, char** argv, PainterMonitor monitor) {
    QGuiApplication app(argc, argv);
    std::unique_ptr<PaintingWindow> window;
    auto open = [&](QScreen* screen) {
        if (window || !screen ||
            (monitor == PainterMonitor::added) == (screen == QGuiApplication::primaryScreen()))
            return;
        window = std::make_unique<PaintingWindow>();
        window->setScreen(screen);
        window->setGeometry(screen->geometry());
        window->showFullScreen();
    };
    QObject::connect(&app, &QGuiApplication::screenAdded, open);
    for (QScreen* screen : QGuiApplication::screens())
        open(screen);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char chunk[256];
        if (::read(STDIN_FILENO, chunk, sizeof chunk) <= 0) app.quit();
    });
    return app.exec();
}

} // namespace lumivane::bench
