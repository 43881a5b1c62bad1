#include "platform/wayland/MutterPermissions.h"

namespace lumivane {

std::optional<MutterServiceAnswers::Reach> MutterPermissions::reach(Kind kind) {
    using Service = MutterServiceAnswers::Service;
    switch (kind) {
    case Kind::screenRecording:
        return answers_->reach(Service::screenCast);
    case Kind::accessibility:
        return answers_->reach(Service::remoteDesktop);
    case Kind::inputMonitoring:
        break;
    }
    return std::nullopt;
}

bool MutterPermissions::check(Kind kind, const std::string&) {
    using Reach = MutterServiceAnswers::Reach;
    const auto found = reach(kind);
    return found == Reach::answers || found == Reach::notKnownYet;
}

bool MutterPermissions::notKnownYet(Kind kind) {
    return reach(kind) == MutterServiceAnswers::Reach::notKnownYet;
}

bool MutterPermissions::unanswered(Kind kind) {
    return reach(kind) == MutterServiceAnswers::Reach::silent;
}

} // namespace lumivane
