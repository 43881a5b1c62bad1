#include "shell/QELWindowReach.h"

#include "platform/WindowFrame.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <optional>

namespace lumivane::QELWindowReach {

namespace {

// A title bar and thin borders: what a window manager adds, when nothing says what it does.
constexpr QMargins kGuessedFrame(4, 32, 4, 4);

qint64 areaOf(const QRect& rect) {
    return rect.isEmpty() ? 0 : qint64(rect.width()) * rect.height();
}

// Moved the least way so that it lies inside `area`; its top-left corner wins when it is larger.
QRect inside(QRect rect, const QRect& area) {
    if (rect.right() > area.right()) rect.moveRight(area.right());
    if (rect.bottom() > area.bottom()) rect.moveBottom(area.bottom());
    if (rect.left() < area.left()) rect.moveLeft(area.left());
    if (rect.top() < area.top()) rect.moveTop(area.top());
    return rect;
}

// The frame the window manager says it draws around the window while it shows, else the one Qt
// measured (anew only when the window moved or was resized, so it can be stale, but it is the
// last frame a hidden window had); nothing while neither knows it. A hidden window is not asked:
// the window manager has let it go and announces an empty frame.
std::optional<QMargins> knownFrame(const QWidget& window) {
    if (const WId id = window.internalWinId(); id && window.isVisible())
        if (const auto announced = windowManagerFrame(id)) return announced;
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    const QMargins measured(client.left() - frame.left(), client.top() - frame.top(),
                            frame.right() - client.right(), frame.bottom() - client.bottom());
    if (measured.isNull()) return std::nullopt;
    return measured;
}

Screen describe(const QScreen& screen) {
    return {screen.geometry(), screen.availableGeometry()};
}

std::vector<Screen> screensNow() {
    std::vector<Screen> screens;
    for (QScreen* screen : QGuiApplication::screens())
        screens.push_back(describe(*screen));
    return screens;
}

// Shrinks a resizable window so that it fits `area` with its frame; a fixed size stays.
void fitInto(QWidget& window, const QRect& area) {
    const QMargins frame = frameMargins(window);
    const QSize room(area.width() - frame.left() - frame.right(),
                     area.height() - frame.top() - frame.bottom());
    const QSize fitted = window.size().boundedTo(room).expandedTo(window.minimumSize());
    if (fitted != window.size()) window.resize(fitted);
}

bool onWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// The dialog that blocks `window`, open over it; none when nothing blocks it.
QWidget* modalDialogOver(const QWidget& window) {
    for (QWidget* child : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isWindow() && child->isVisible() && child->windowModality() != Qt::NonModal) return child;
    return nullptr;
}

void raiseNormal(QWidget& window) {
    if (window.isMinimized()) window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

QRect frameAt(const QWidget& window, const QPoint& topLeft) {
    const QMargins frame = frameMargins(window);
    return QRect(topLeft, window.size().grownBy(frame));
}

} // namespace

QRect placed(const QRect& frame, const std::vector<Screen>& screens, const Screen& main) {
    const Screen* home = nullptr;
    qint64 most = 0;
    for (const Screen& screen : screens) {
        const qint64 shared = areaOf(frame & screen.geometry);
        if (shared > most) {
            most = shared;
            home = &screen;
        }
    }
    if (home && most * 2 > areaOf(frame)) return inside(frame, home->workArea);
    QRect centred = frame;
    centred.moveCenter(main.workArea.center());
    return inside(centred, main.workArea);
}

QMargins frameMargins(const QWidget& window) {
    if (const auto own = knownFrame(window)) return *own;
    // Another window's frame is a hint only: a resizable window may get a thicker one (grips).
    QMargins frame = kGuessedFrame;
    for (QWidget* other : QApplication::topLevelWidgets()) {
        if (other == &window || !other->isVisible() || other->windowType() != Qt::Window) continue;
        const QMargins theirs = knownFrame(*other).value_or(QMargins());
        frame = QMargins(std::max(frame.left(), theirs.left()), std::max(frame.top(), theirs.top()),
                         std::max(frame.right(), theirs.right()), std::max(frame.bottom(), theirs.bottom()));
    }
    return frame;
}

void openAtMainCentre(QWidget& window) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const Screen main = describe(*screen);
    fitInto(window, main.workArea);
    QRect frame = frameAt(window, {});
    frame.moveCenter(main.workArea.center());
    window.move(placed(frame, {main}, main).topLeft());
}

void bringInReach(QWidget& window) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const Screen main = describe(*screen);
    const std::vector<Screen> screens = screensNow();
    // The screen it will show on, as `placed` chooses it, sets the room it has.
    const QRect before = window.geometry().marginsAdded(frameMargins(window));
    const QRect target = placed(before, screens, main);
    for (const Screen& candidate : screens)
        if (candidate.workArea.contains(target.center())) fitInto(window, candidate.workArea);
    const QRect after = placed(frameAt(window, target.topLeft()), screens, main);
    if (after.topLeft() != before.topLeft()) window.move(after.topLeft());
}

void showOnTop(QWidget& window) {
    raiseNormal(window);
    for (QWidget* dialog = modalDialogOver(window); dialog; dialog = modalDialogOver(*dialog)) {
        // Wayland never tells a program that its window was minimised, and raises one only for an
        // input the person just made: a window-modal dialog that is not the active window is mapped
        // anew, as a window that opens comes up on top and takes the focus. The program opens those
        // with open(). An application-modal one is only raised: exec() makes a dialog so unless it
        // was made modal before (the report's file dialog), and hiding it would end exec()'s loop.
        if (onWayland() && !dialog->isActiveWindow() && dialog->windowModality() == Qt::WindowModal)
            dialog->hide();
        raiseNormal(*dialog);
    }
}

} // namespace lumivane::QELWindowReach
