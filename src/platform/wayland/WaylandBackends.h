#pragma once
#include "platform/SessionBackend.h"

#include <QDBusConnection>

#include <memory>

namespace lumivane {

class MutterCastDirectory;
class MutterDisplaySystem;

// This process's session as the backend choice reads it: the environment, and whether GNOME's
// compositor offers its screen cast on `bus`.
SessionFacts readSessionFacts(const QDBusConnection& bus);

// The backends of a GNOME Wayland session, sharing one directory of the running casts.
struct MutterBackends {
    std::shared_ptr<MutterCastDirectory> casts;
    std::shared_ptr<MutterDisplaySystem> displays;
    // Makes them as the process-wide display system, capture service and event system.
    void install() const;
    static MutterBackends make(QDBusConnection bus);
};

// Chooses the backends for this session (main thread, with the application made), logs the
// choice in one line and installs the Wayland ones where they apply.
SessionBackend installSessionBackends(const QDBusConnection& bus = QDBusConnection::sessionBus());

} // namespace lumivane
