#pragma once
#include "platform/DisplaySystem.h"
#include "platform/SessionBackend.h"

#include <QDBusConnection>

#include <memory>

namespace lumivane {

class MutterCastDirectory;
class MutterDisplaySystem;

// This process's session as the backend choice reads it: the environment, and whether GNOME's
// compositor is on `bus`, with its screen cast or without.
SessionFacts readSessionFacts(const QDBusConnection& bus);

// The backends of a GNOME Wayland session, sharing one directory of the running casts.
struct MutterBackends {
    std::shared_ptr<MutterCastDirectory> casts;
    std::shared_ptr<MutterDisplaySystem> displays;
    // Installs them as the display system, capture service, event system and permissions, over
    // the Linux backends installed before, and makes them the process-wide ones now.
    void install() const;
    static MutterBackends make(QDBusConnection bus);
};

// The backends of a Wayland desktop that shares its screen through the desktop portal only: a
// display system whose virtual displays mirror `main`, portal capture, and permissions that leave
// screen recording to the portal's dialog. Installed over the Linux backends like the above.
void installPortalBackends(const QDBusConnection& bus, const DisplayMode& main);

// Chooses the backends for this session (main thread, with the application made, after
// installLinuxBackends()) and installs the Wayland ones over the Linux ones where they apply.
// Returns what the choice was made from, which sessionBackendLine() names for the log.
SessionFacts installSessionBackends(const QDBusConnection& bus = QDBusConnection::sessionBus());

} // namespace lumivane
