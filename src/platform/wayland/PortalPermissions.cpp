#include "platform/wayland/PortalPermissions.h"

#include "platform/wayland/PortalDisplaySystem.h"

namespace lumivane {

bool PortalPermissions::check(Kind kind, const std::string& display) {
    if (kind == Kind::screenRecording && display == PortalDisplaySystem::kCaptureName) return true;
    return others_ && others_->granted(kind, display);
}

} // namespace lumivane
