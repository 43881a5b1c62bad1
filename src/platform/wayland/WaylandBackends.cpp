#include "platform/wayland/WaylandBackends.h"

#include "platform/EventSystem.h"
#include "platform/ScreenCapture.h"
#include "platform/wayland/MutterCastDirectory.h"
#include "platform/wayland/MutterDisplaySystem.h"
#include "platform/wayland/MutterEventSystem.h"
#include "platform/wayland/MutterPermissions.h"
#include "platform/wayland/MutterScreenCapture.h"
#include "platform/wayland/PipeWirePointer.h"
#include "platform/wayland/PortalDisplaySystem.h"
#include "platform/wayland/PortalEventSystem.h"
#include "platform/wayland/PortalPermissions.h"
#include "platform/wayland/PortalScreenCapture.h"

#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QScreen>

#include <cstdlib>

namespace lumivane {

namespace {
constexpr char kDesktopPortal[] = "org.freedesktop.portal.Desktop";

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The portal usually starts when first called: listed as activatable is enough.
bool desktopPortalOn(const QDBusConnection& bus) {
    auto* names = bus.interface();
    if (names->isServiceRegistered(kDesktopPortal).value()) return true;
    return names->activatableServiceNames().value().contains(kDesktopPortal);
}

// The desktop's screen as this program's windows see it; a common size when there is none yet.
DisplayMode primaryScreenMode() {
    const auto* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                             ? QGuiApplication::primaryScreen()
                             : nullptr;
    if (!screen || screen->size().isEmpty()) return {1920, 1080, 1920, 1080, 60};
    const auto points = screen->size();
    const double ratio = screen->devicePixelRatio() > 0 ? screen->devicePixelRatio() : 1;
    const double rate = screen->refreshRate() > 0 ? screen->refreshRate() : 60;
    return {points.width(), points.height(), int64_t(points.width() * ratio),
            int64_t(points.height() * ratio), rate};
}
} // namespace

SessionFacts readSessionFacts(const QDBusConnection& bus) {
    SessionFacts facts;
    facts.waylandDisplay = environment("WAYLAND_DISPLAY");
    facts.sessionType = environment("XDG_SESSION_TYPE");
    if (isWaylandSession(facts) && bus.isConnected() && bus.interface()) {
        facts.mutterScreenCast = bus.interface()->isServiceRegistered("org.gnome.Mutter.ScreenCast").value();
        if (!facts.mutterScreenCast) facts.desktopPortal = desktopPortalOn(bus);
    }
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

void installPortalBackends(const QDBusConnection& bus, const DisplayMode& main) {
    DisplaySystem::setCurrent(PortalDisplaySystem::make(main));
    // The shared screen's cursor metadata is all there is to know of the pointer.
    auto pointer = std::make_shared<PipeWirePointer>();
    const DisplayRect screen{0, 0, double(main.width), double(main.height)};
    ScreenCapture::setCurrent(std::make_shared<PortalScreenCapture>(bus, pointer, screen));
    EventSystem::replaceShared(std::make_shared<PortalEventSystem>(pointer, EventSystem::shared()));
    Permissions::setShared(std::make_shared<PortalPermissions>(Permissions::shared()));
}

SessionBackend installSessionBackends(const QDBusConnection& bus) {
    const auto facts = readSessionFacts(bus);
    const auto backend = chooseSessionBackend(facts);
    setCurrentSessionBackend(backend, mirrorsThroughPortal(facts));
    if (backend == SessionBackend::gnomeWayland) MutterBackends::make(bus).install();
    if (mirrorsThroughPortal(facts)) installPortalBackends(bus, primaryScreenMode());
    return backend;
}

} // namespace lumivane
