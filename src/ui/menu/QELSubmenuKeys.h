#pragma once

class QEvent;
class QObject;

namespace lumivane {

// A menu's key filter that also hears its submenus while they have the keyboard: called first in
// the filter's eventFilter, it installs the filter on each submenu as it is polished (made now or
// later, at any depth; complete by then, before it opens). True when the event was such a
// polish, which the caller passes on.
bool followSubmenuKeys(QObject& filter, QEvent& event);

} // namespace lumivane
