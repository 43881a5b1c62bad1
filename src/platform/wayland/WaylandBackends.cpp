#include "platform/wayland/WaylandBackends.h"

#include "platform/EventSystem.h"
#include "platform/ScreenCapture.h"
#include "platform/wayland/MutterCastDirectory.h"
#include "platform/wayland/MutterDisplaySystem.h"
#include "platform/wayland/MutterEventSystem.h"
#include "platform/wayland/MutterPermissions.h"
#include "platform/wayland/MutterScreenCapture.h"

#include <QDBusConnectionInterface>

#include <cstdlib>

namespace lumivane {

namespace {
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}
} // namespace

SessionFacts readSessionFacts(const QDBusConnection& bus) {
    SessionFacts facts;
    facts.waylandDisplay = environment("WAYLAND_DISPLAY");
    facts.sessionType = environment("XDG_SESSION_TYPE");
    if (isWaylandSession(facts) && bus.isConnected() && bus.interface())
        facts.mutterScreenCast = bus.interface()->isServiceRegistered("org.gnome.Mutter.ScreenCast").value();
    return facts;
}

MutterBackends MutterBackends::make(QDBusConnection bus) {
    MutterBackends backends;
    backends.casts = std::make_shared<MutterCastDirectory>();
    backends.displays = std::make_shared<MutterDisplaySystem>(std::move(bus));
    return backends;
}

void MutterBackends::install() const {
    DisplaySystem::setCurrent(displays);
    ScreenCapture::setCurrent(std::make_shared<MutterScreenCapture>(displays, casts));
    EventSystem::replaceShared(std::make_shared<MutterEventSystem>(casts, displays));
    Permissions::setShared(std::make_shared<MutterPermissions>(displays->bus()));
}

SessionBackend installSessionBackends(const QDBusConnection& bus) {
    const auto backend = chooseSessionBackend(readSessionFacts(bus));
    setCurrentSessionBackend(backend);
    if (backend == SessionBackend::gnomeWayland) MutterBackends::make(bus).install();
    return backend;
}

} // namespace lumivane
