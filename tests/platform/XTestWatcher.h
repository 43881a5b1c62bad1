// A window covering an X display that records the button and key presses it receives, and can
// wear a named pointer shape: what the X tests read back what was posted with.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace lumivane::testkit {

class XTestWatcher {
public:
    struct Press {
        bool button = true; // else a key
        bool down = true;
        uint8_t detail = 0;
        bool operator==(const Press&) const = default;
    };

    explicit XTestWatcher(const std::string& display);
    ~XTestWatcher();
    bool ready() const { return window_ != 0; }

    // Gives the window the glyph `glyph` of the standard cursor font, named `name` for XFixes.
    bool wearCursor(uint16_t glyph, const std::string& name);
    // Presses received so far (waits until at least `count` arrived or the time is up).
    std::vector<Press> presses(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Whether the server holds the key down now.
    bool keyHeld(uint8_t xKeyCode);
    // The pointer's button mask now (bit 8 button 1, bit 9 button 2, bit 10 button 3).
    uint16_t buttonMask();

private:
    xcb_connection_t* c_ = nullptr;
    uint32_t root_ = 0;
    uint32_t window_ = 0;
    std::vector<Press> presses_;
};

} // namespace lumivane::testkit
