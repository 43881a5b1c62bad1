#pragma once
#include "platform/Permissions.h"

#include <functional>
#include <string>

struct xcb_connection_t;

namespace lumivane {

// Asks the X server: a one-pixel read of the root window (at the corner of the capture area the
// display name may carry), and the XTEST and XInputExtension
// (version 2) extensions.
class X11Permissions final : public Permissions {
public:
    // How a display is reached, as connectXDisplay does (never null); a test may count the calls.
    using Connect = std::function<xcb_connection_t*(const std::string& display, int* screen)>;
    explicit X11Permissions(Connect connect = {});

    void request(Kind kind) override;

protected:
    bool check(Kind kind, const std::string& xDisplay) override;

private:
    Connect connect_;
};

} // namespace lumivane
