#pragma once
#include "platform/DisplayGeometry.h"
#include "platform/ScreenCapture.h"

#include <QDBusConnection>

#include <memory>
#include <optional>
#include <string>

namespace lumivane {

class PipeWirePointer;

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

    // `pointer`, when given, hears the shared screen's cursor metadata (a capture that leaves the
    // pointer out of its pictures asks for it), placed in `screen`, the desktop's screen in points.
    explicit PortalScreenCapture(QDBusConnection bus, std::shared_ptr<PipeWirePointer> pointer = {},
                                 DisplayRect screen = {})
        : bus_(std::move(bus)), pointer_(std::move(pointer)), screen_(screen) {}
    // start() on the main thread (it talks to the portal); stop() on any.
    std::unique_ptr<ScreenCaptureStream> makeStream(const ScreenCaptureConfiguration& configuration,
                                                    ScreenCaptureOutput output) override;

private:
    QDBusConnection bus_;
    std::shared_ptr<PipeWirePointer> pointer_;
    DisplayRect screen_;
};

} // namespace lumivane
