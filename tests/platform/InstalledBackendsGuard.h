#pragma once
// Puts the backends installed before a case back when it ends: the set the test main installed,
// no instance of the session's left in use, and an X11 session again.
#include "platform/DesktopAccess.h"
#include "platform/DisplaySystem.h"
#include "platform/EventSystem.h"
#include "platform/Permissions.h"
#include "platform/PlatformBackends.h"
#include "platform/ScreenCapture.h"
#include "platform/SessionBackend.h"

namespace lumivane::testkit {

class InstalledBackendsGuard {
public:
    InstalledBackendsGuard() : before_(installedPlatformBackends().value()) {}
    ~InstalledBackendsGuard() {
        installPlatformBackends(before_);
        DisplaySystem::setCurrent(nullptr);
        ScreenCapture::setCurrent(nullptr);
        EventSystem::replaceShared(nullptr);
        Permissions::setShared(nullptr);
        DesktopAccess::setShared(nullptr);
        setCurrentSessionBackend(SessionBackend::x11);
    }
    InstalledBackendsGuard(const InstalledBackendsGuard&) = delete;
    InstalledBackendsGuard& operator=(const InstalledBackendsGuard&) = delete;

private:
    PlatformBackends before_;
};

} // namespace lumivane::testkit
