#pragma once
#include <QStringView>
#include <Qt>

namespace lumivane {

// The kind of window the Permissions window is on the platform Qt runs on (its platformName()). On
// X11 a sheet, which the window manager frames and places over the console. On Wayland a sheet gets
// no title bar from Qt, and GNOME's compositor, which draws none of its own, leaves it at the
// screen's corner where no one can move it: there it is a dialog, whose title bar Qt draws.
Qt::WindowFlags permissionAssistantWindowFlags(QStringView platformName);

} // namespace lumivane
