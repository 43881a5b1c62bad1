// A full-screen window on the compositor's main monitor that writes what reaches it, one line each:
// "ready" once shown, "press <button> <x> <y>", "unpress <button>", "key <evdev code>",
// "release <evdev code>".
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRasterWindow>

#include <cstdio>

namespace {

// Qt reports X key codes of the evdev keymap: the kernel's code plus 8.
constexpr quint32 kXKeyCodeOffset = 8;

void say(const char* format, auto... values) {
    std::printf(format, values...);
    std::fflush(stdout);
}

class InputWindow : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(QRect(QPoint(0, 0), size()), Qt::darkCyan);
        if (!shown_) say("ready\n");
        shown_ = true;
    }
    void mousePressEvent(QMouseEvent* event) override {
        say("press %d %d %d\n", static_cast<int>(event->button()), static_cast<int>(event->position().x()),
            static_cast<int>(event->position().y()));
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        say("unpress %d\n", static_cast<int>(event->button()));
    }
    void keyPressEvent(QKeyEvent* event) override {
        say("key %u\n", event->nativeScanCode() - kXKeyCodeOffset);
    }
    void keyReleaseEvent(QKeyEvent* event) override {
        if (!event->isAutoRepeat()) say("release %u\n", event->nativeScanCode() - kXKeyCodeOffset);
    }

private:
    bool shown_ = false;
};

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    InputWindow window;
    window.showFullScreen();
    return app.exec();
}
