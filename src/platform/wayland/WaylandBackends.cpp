#include "platform/wayland/WaylandBackends.h"

#include "platform/DesktopAccess.h"
#include "platform/EventSystem.h"
#include "platform/Permissions.h"
#include "platform/PlatformBackends.h"
#include "platform/ScreenCapture.h"
#include "platform/linux/SoundServerCheck.h"
#include "platform/wayland/MutterCastDirectory.h"
#include "platform/wayland/MutterDesktopAccess.h"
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

// The backends installed before (the Linux ones), for the session's to replace some of.
PlatformBackends installedBackends() {
    auto installed = installedPlatformBackends();
    if (!installed) missingPlatformBackend("installSessionBackends()");
    return std::move(*installed);
}

// Installs `backends` and makes the session's own at once, on the main thread, as the program
// starts: none of the Linux ones made before stays in use.
void installAndMake(PlatformBackends backends) {
    installPlatformBackends(backends);
    DisplaySystem::setCurrent(backends.displays());
    ScreenCapture::setCurrent(backends.screenCapture());
    EventSystem::replaceShared(backends.events());
    Permissions::setShared(backends.permissions());
    DesktopAccess::setShared(backends.desktopAccess());
}
} // namespace

SessionFacts readSessionFacts(const QDBusConnection& bus) {
    SessionFacts facts;
    facts.waylandDisplay = environment("WAYLAND_DISPLAY");
    facts.sessionType = environment("XDG_SESSION_TYPE");
    if (isWaylandSession(facts) && bus.isConnected() && bus.interface()) {
        const auto onBus = [names = bus.interface()](const char* name) {
            return names->isServiceRegistered(name).value();
        };
        facts.mutterScreenCast = onBus("org.gnome.Mutter.ScreenCast");
        facts.mutterRemoteDesktop = onBus("org.gnome.Mutter.RemoteDesktop");
        if (!facts.mutterScreenCast)
            facts.mutterWithoutScreenCast =
                facts.mutterRemoteDesktop || onBus("org.gnome.Mutter.DisplayConfig");
        if (!facts.mutterScreenCast && !facts.mutterWithoutScreenCast)
            facts.desktopPortal = desktopPortalOn(bus);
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
    auto backends = installedBackends();
    backends.displays = [displays = displays] { return displays; };
    backends.screenCapture = [displays = displays, casts = casts] {
        return std::make_shared<MutterScreenCapture>(displays, casts);
    };
    backends.events = [displays = displays, casts = casts] {
        return std::make_shared<MutterEventSystem>(casts, displays);
    };
    // One judgement of the compositor for the permissions and the access report, asked at once: a
    // compositor that holds its names but hangs is known before anyone looks.
    const auto answers = std::make_shared<MutterServiceAnswers>(displays->bus());
    backends.permissions = [answers] { return std::make_shared<MutterPermissions>(answers); };
    backends.desktopAccess = [answers] {
        return std::make_shared<MutterDesktopAccess>(answers, std::make_shared<SoundServerCheck>());
    };
    installAndMake(std::move(backends));
}

void installPortalBackends(const QDBusConnection& bus, const DisplayMode& main) {
    auto backends = installedBackends();
    backends.displays = [displays = PortalDisplaySystem::make(main)] { return displays; };
    // The shared screen's cursor metadata is all there is to know of the pointer.
    auto pointer = std::make_shared<PipeWirePointer>();
    const DisplayRect screen{0, 0, double(main.width), double(main.height)};
    backends.screenCapture = [bus, pointer, screen] {
        return std::make_shared<PortalScreenCapture>(bus, pointer, screen);
    };
    // Over the X backends, for the X clients of the Wayland desktop.
    backends.events = [pointer, x11 = backends.events] {
        return std::make_shared<PortalEventSystem>(pointer, x11());
    };
    backends.permissions = [x11 = backends.permissions] {
        return std::make_shared<PortalPermissions>(x11());
    };
    installAndMake(std::move(backends));
}

SessionFacts installSessionBackends(const QDBusConnection& bus) {
    const auto facts = readSessionFacts(bus);
    const auto backend = chooseSessionBackend(facts);
    setCurrentSessionBackend(backend, mirrorsThroughPortal(facts));
    if (backend == SessionBackend::gnomeWayland) MutterBackends::make(bus).install();
    if (mirrorsThroughPortal(facts)) installPortalBackends(bus, primaryScreenMode());
    return facts;
}

} // namespace lumivane
