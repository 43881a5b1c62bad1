#pragma once
#include "platform/TrayPresence.h"

#include <cstdint>
#include <memory>
#include <string>

struct xcb_connection_t;
class QSocketNotifier;

namespace lumivane {

// Follows the owner of the XEmbed tray selection of one screen over a connection of its own, told
// of each change by XFixes, so a tray that goes away is seen going.
class XcbTrayPresence final : public TrayPresence {
public:
    // Null when the display cannot be reached or has no XFixes; `display` as xcb_connect takes it
    // (empty: $DISPLAY).
    static std::unique_ptr<XcbTrayPresence> open(const std::string& display);
    ~XcbTrayPresence() override;

    bool trayShown() const override { return owner_ != 0; }

private:
    XcbTrayPresence(xcb_connection_t* connection, uint32_t selection, uint8_t firstEvent);
    void readEvents();

    xcb_connection_t* connection_;
    uint32_t selection_;
    uint8_t firstEvent_;
    uint32_t owner_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace lumivane
