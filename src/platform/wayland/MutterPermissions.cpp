#include "platform/wayland/MutterPermissions.h"

#include <QDBusConnectionInterface>

namespace lumivane {

bool MutterPermissions::check(Kind kind, const std::string&) {
    const char* service = nullptr;
    switch (kind) {
    case Kind::screenRecording:
        service = "org.gnome.Mutter.ScreenCast";
        break;
    case Kind::accessibility:
        service = "org.gnome.Mutter.RemoteDesktop";
        break;
    case Kind::inputMonitoring:
        return false;
    }
    return bus_.isConnected() && bus_.interface() && bus_.interface()->isServiceRegistered(service).value();
}

} // namespace lumivane
