#include "console/KGPermissionAssistantWindowKind.h"

namespace lumivane {

Qt::WindowFlags permissionAssistantWindowFlags(QStringView platformName) {
    // Qt's Wayland platforms are "wayland", "wayland-egl" and the like.
    return platformName.startsWith(u"wayland") ? Qt::Dialog : Qt::Sheet;
}

} // namespace lumivane
