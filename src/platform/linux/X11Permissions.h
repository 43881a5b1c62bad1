#pragma once
#include "platform/Permissions.h"

namespace lumivane {

// Asks the X server: a one-pixel read of the root window (at the corner of the capture area the
// display name may carry), and the XTEST and XInputExtension
// (version 2) extensions.
class X11Permissions final : public Permissions {
public:
    void request(Kind kind) override;

protected:
    bool check(Kind kind, const std::string& xDisplay) override;
};

} // namespace lumivane
