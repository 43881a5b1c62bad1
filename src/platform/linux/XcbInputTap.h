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

// A listen-only input tap on an X display: XInput2 raw key, button and motion events of all
// master devices on the root window, read on a connection and thread of its own. Raw events are
// delivered wherever the event goes and even under grabs; they carry no window, so each one is
// followed by the queries that say where it is bound (keyboard focus or the deepest window under
// the pointer) and, for keys, the modifier state XKB holds after it.
class XcbInputTap final : public InputTap {
public:
    static std::unique_ptr<InputTap> make(const std::string& display, InputTapOwner owner,
                                          std::function<void(const InputTapEvent&)> onEvent);
    ~XcbInputTap() override;

private:
    XcbInputTap(xcb_connection_t* connection, uint32_t root, uint8_t opcode, std::set<int> xtestDevices,
                InputTapOwner owner, std::function<void(const InputTapEvent&)> onEvent);
    void run();
    void handle(const void* rawEvent, uint16_t type);
    bool ownWindow(uint32_t window) const;
    // The deepest window under the pointer and the pointer's position.
    uint32_t windowUnderPointer(EventPoint& location);

    xcb_connection_t* connection_;
    uint32_t root_;
    uint8_t opcode_;
    std::set<int> xtestDevices_;
    InputTapOwner owner_;
    std::function<void(const InputTapEvent&)> onEvent_;
    std::atomic<bool> stopping_{false};
    // Written once to wake the thread out of its wait when the tap ends.
    int wake_ = -1;
    std::thread thread_;
};

} // namespace lumivane
