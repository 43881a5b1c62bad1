#include "platform/wayland/MutterDesktopAccess.h"

#include <QDBusConnectionInterface>

#include <cstdlib>

namespace lumivane {

DesktopAccessReport MutterDesktopAccess::check() {
    using Report = DesktopAccessReport;
    const auto onBus = [this](const char* service) {
        return bus_.isConnected() && bus_.interface() &&
               bus_.interface()->isServiceRegistered(service).value();
    };
    Report report;
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    report.displayName = wayland ? wayland : "";
    report.display =
        onBus("org.gnome.Mutter.ScreenCast") ? Report::Display::screenCast : Report::Display::noScreenCast;
    report.input = onBus("org.gnome.Mutter.RemoteDesktop") ? Report::Input::remoteDesktop
                                                           : Report::Input::noRemoteDesktop;
    report.sound = sound_ ? sound_->answer() : Report::Sound::reachable;
    return report;
}

} // namespace lumivane
