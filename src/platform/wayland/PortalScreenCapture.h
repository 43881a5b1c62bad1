#pragma once
#include "platform/ScreenCapture.h"

#include <QDBusConnection>

#include <optional>
#include <string>

namespace lumivane {

// The capture service of a Wayland desktop without a compositor interface of its own: the screen
// (PortalDisplaySystem::kCaptureName) is shared through the desktop portal, and its PipeWire stream
// read through the connection the portal opened, with the same converter, pool and pacing as every
// other capture. The first share asks the person in the desktop's dialog; the portal's restore
// token, kept in the user defaults for the whole program, lets later ones (any receiver, a
// reconnect) go ahead without asking until the person revokes it.
//
// While the desktop waits for the person the stream reports `suspended`. A cancelled or refused
// request, or a desktop that stops sharing, ends the capture through onStopWithError with the
// sentences of platform/CaptureRefusal.h.
class PortalScreenCapture final : public ScreenCapture {
public:
    static constexpr char kRestoreTokenKey[] = "lumivane.portalScreenCastRestoreToken";

    explicit PortalScreenCapture(QDBusConnection bus) : bus_(std::move(bus)) {}
    // start() on the main thread (it talks to the portal); stop() on any.
    std::unique_ptr<ScreenCaptureStream> makeStream(const ScreenCaptureConfiguration& configuration,
                                                    ScreenCaptureOutput output) override;

private:
    QDBusConnection bus_;
};

} // namespace lumivane
