#include "platform/wayland/MutterDesktopAccess.h"

#include <QDBusConnectionInterface>

#include <cstdlib>
#include <utility>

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
    using Service = MutterServiceAnswers::Service;
    if (!onBus("org.gnome.Mutter.ScreenCast"))
        report.display = Report::Display::noScreenCast;
    else
        report.display = answers_->answers(Service::screenCast) ? Report::Display::screenCast
                                                                : Report::Display::screenCastSilent;
    if (!onBus("org.gnome.Mutter.RemoteDesktop"))
        report.input = Report::Input::noRemoteDesktop;
    else
        report.input = answers_->answers(Service::remoteDesktop) ? Report::Input::remoteDesktop
                                                                 : Report::Input::remoteDesktopSilent;
    report.sound = sound_ ? sound_->answer() : Report::Sound::reachable;
    return report;
}

DesktopAccess::Subscription MutterDesktopAccess::observeChanges(std::function<void()> changed) {
    auto services = answers_->observeChanges(changed);
    auto sound = sound_ ? sound_->observeChanges(std::move(changed)) : nullptr;
    return std::make_shared<std::pair<Subscription, Subscription>>(std::move(services), std::move(sound));
}

} // namespace lumivane
