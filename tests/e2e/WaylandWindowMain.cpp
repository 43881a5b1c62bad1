// lumivane-wlwindow: a window of a person's on a GNOME Wayland desktop for the app's road. A
// Wayland client cannot place its window: it waits for a second monitor (the receiver's display),
// opens full screen on it and plays a moving picture there. It writes one line for each thing that
// happens: "on WxH" once it shows on that monitor, "press <button> <x> <y>" for each click.
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

void say(const char* format, auto... values) {
    std::printf(format, values...);
    std::fflush(stdout);
}

class PlayingWindow : public QRasterWindow {
public:
    PlayingWindow() {
        connect(&tick_, &QTimer::timeout, this, [this] {
            ++frame_;
            update();
        });
        tick_.start(16);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRect(QPoint(0, 0), size()), Qt::darkBlue);
        const int x = (frame_ * 13) % std::max(1, width());
        painter.fillRect(QRect(x, 0, width() / 8, height()), QColor::fromHsv((frame_ * 5) % 360, 200, 255));
        if (!said_ && screen() && size() == screen()->size()) {
            said_ = true;
            say("on %dx%d\n", width(), height());
        }
    }
    void mousePressEvent(QMouseEvent* event) override {
        say("press %d %d %d\n", static_cast<int>(event->button()), static_cast<int>(event->position().x()),
            static_cast<int>(event->position().y()));
    }

private:
    QTimer tick_;
    int frame_ = 0;
    bool said_ = false;
};

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    std::unique_ptr<PlayingWindow> window;
    auto open = [&](QScreen* screen) {
        if (window || !screen || screen == QGuiApplication::primaryScreen()) return;
        window = std::make_unique<PlayingWindow>();
        window->setScreen(screen);
        window->setGeometry(screen->geometry());
        window->showFullScreen();
    };
    QObject::connect(&app, &QGuiApplication::screenAdded, open);
    for (QScreen* screen : QGuiApplication::screens())
        open(screen);
    return app.exec();
}
