#pragma once
#include "platform/Permissions.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

struct xcb_connection_t;

namespace lumivane {

// Asks the X server: a one-pixel read of the root window (at the corner of the capture area the
// display name may carry), and the XTEST and XInputExtension (version 2) extensions. A server
// offers the same extensions for as long as it runs: they are asked once, over a connection kept
// open to notice the server's end, and asked again of the next server. Safe from any thread.
class X11Permissions final : public Permissions {
public:
    // How a display is reached, as connectXDisplay does (never null); a test may count the calls.
    using Connect = std::function<xcb_connection_t*(const std::string& display, int* screen)>;
    explicit X11Permissions(Connect connect = {});
    ~X11Permissions() override;

    void request(Kind kind) override;

protected:
    bool check(Kind kind, const std::string& xDisplay) override;

private:
    struct Server;
    bool hasExtension(Kind kind, const std::string& display);

    Connect connect_;
    std::mutex mutex_;
    // The last display asked about its extensions, while it runs.
    std::unique_ptr<Server> server_;
};

} // namespace lumivane
