#include "platform/wayland/MutterDesktopAccess.h"

#include <cstdlib>
#include <utility>

namespace lumivane {

DesktopAccessReport MutterDesktopAccess::check() {
    using Report = DesktopAccessReport;
    using Reach = MutterServiceAnswers::Reach;
    using Service = MutterServiceAnswers::Service;
    Report report;
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    report.displayName = wayland ? wayland : "";
    switch (answers_->reach(Service::screenCast)) {
    case Reach::absent:
        report.display = Report::Display::noScreenCast;
        break;
    case Reach::notKnownYet:
        report.display = Report::Display::screenCastAsked;
        break;
    case Reach::answers:
        report.display = Report::Display::screenCast;
        break;
    case Reach::silent:
        report.display = Report::Display::screenCastSilent;
        break;
    }
    switch (answers_->reach(Service::remoteDesktop)) {
    case Reach::absent:
        report.input = Report::Input::noRemoteDesktop;
        break;
    case Reach::notKnownYet:
        report.input = Report::Input::remoteDesktopAsked;
        break;
    case Reach::answers:
        report.input = Report::Input::remoteDesktop;
        break;
    case Reach::silent:
        report.input = Report::Input::remoteDesktopSilent;
        break;
    }
    report.sound = sound_ ? sound_->answer() : Report::Sound::reachable;
    return report;
}

DesktopAccess::Subscription MutterDesktopAccess::observeChanges(std::function<void()> changed) {
    auto services = answers_->observeChanges(changed);
    auto sound = sound_ ? sound_->observeChanges(std::move(changed)) : nullptr;
    return std::make_shared<std::pair<Subscription, Subscription>>(std::move(services), std::move(sound));
}

} // namespace lumivane
