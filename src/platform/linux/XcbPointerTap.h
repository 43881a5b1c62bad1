#pragma once
#include "platform/EventSystem.h"

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>

struct xcb_connection_t;

namespace lumivane {

// A listen-only pointer tap on an X display: XInput2 raw motion of all master devices on the
// root window, read on a connection and thread of its own. Raw events carry no position, so each
// one is followed by a pointer query. Events whose source is the XTest pointer are marked as
// injected.
class XcbPointerTap final : public PointerTap {
public:
    static std::unique_ptr<PointerTap> make(const std::string& display,
                                            std::function<void(const PointerTapEvent&)> onEvent);
    ~XcbPointerTap() override;

private:
    XcbPointerTap(xcb_connection_t* connection, uint32_t root, uint8_t opcode, std::set<int> xtestDevices,
                  std::function<void(const PointerTapEvent&)> onEvent);
    void run();

    xcb_connection_t* connection_;
    uint32_t root_;
    uint8_t opcode_;
    std::set<int> xtestDevices_; // injected motion comes from these
    std::function<void(const PointerTapEvent&)> onEvent_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace lumivane
