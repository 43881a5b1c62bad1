#pragma once
#include <QIcon>

#include <optional>

namespace lumivane {

// The tray icon: one-colour art in the shade that stands out from the panel when the panel's shade
// is known (light ink on a dark panel, dark ink on a light one), else the full-colour icon, which
// carries its own ground and stands out from any panel. The screen in it is filled while a picture
// is shown. From the installed icon theme where it is, else built in.
QIcon qelTrayIcon(bool connected, std::optional<bool> darkPanel);

// The icon's name in the theme ("lumivane-sender-tray-light-connected").
QString qelTrayIconName(bool connected, std::optional<bool> darkPanel);

} // namespace lumivane
