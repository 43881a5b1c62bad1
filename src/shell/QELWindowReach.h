#pragma once
#include <QMargins>
#include <QRect>

#include <vector>

class QWidget;

namespace lumivane {

// Keeps the program's windows where the person can reach them: inside the work area (the screen
// less the panels' struts) of a screen that shows a picture. A window that is no longer mostly on
// such a screen (the receiver's display went away under it) comes back to the main screen's
// centre. Main thread only.
namespace QELWindowReach {

struct Screen {
    QRect geometry;
    QRect workArea;
};

// Where a window whose frame is `frame` goes: where it is when it lies wholly inside the work
// area of the screen it is mostly on; moved the least way inside that area when it sticks out;
// centred in the work area of `main` when it is mostly on no screen. A frame larger than the area
// keeps its top-left corner inside it, so the title bar stays in reach.
QRect placed(const QRect& frame, const std::vector<Screen>& screens, const Screen& main);

// Shrinks a resizable window to the work area of the main screen, frame included, and moves it to
// that area's centre: a window's first opening.
void openAtMainCentre(QWidget& window);
// Moves (and, when resizable, shrinks) a window that is about to show again so that it lies in
// reach, by `placed` over the application's screens.
void bringInReach(QWidget& window);
// Shows a window normal (not minimised), raised and active, then likewise each window-modal dialog
// over it: such a dialog alone takes the window's input, and GNOME's compositor lets the person
// minimise it apart from its window, which then stays blocked.
void showOnTop(QWidget& window);

// The window manager's frame around `window`: as the window manager announces it once it has
// framed the window (else as Qt measured it), else a title bar's worth, or the program's other
// framed windows' where theirs is larger.
QMargins frameMargins(const QWidget& window);

} // namespace QELWindowReach

} // namespace lumivane
