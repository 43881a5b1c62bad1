#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace lumivane::testkit {

// Another X client on the test display: it can own a window that records the button presses it
// receives with their modifier state, give the keyboard focus to any window, and post XTest input
// as a separate program would.
class XClient {
public:
    explicit XClient(const std::string& display);
    ~XClient();
    bool connected() const { return c_ != nullptr; }

    // A mapped window of this client at the given place; its id.
    uint32_t openWindow(int16_t x, int16_t y, uint16_t width, uint16_t height);
    void focus(uint32_t window);
    void key(uint8_t xKeyCode, bool down);
    void button(uint8_t button, bool down);
    void warp(int16_t x, int16_t y);
    void moveBy(int16_t dx, int16_t dy);
    // Waits for the server to have handled everything sent so far.
    void sync();
    // The modifier state of each button press the window received so far, waiting until at least
    // `count` arrived (or 10 s passed).
    std::vector<uint16_t> buttonPressStates(size_t count);

private:
    xcb_connection_t* c_ = nullptr;
    uint32_t root_ = 0;
    uint32_t window_ = 0;
    std::vector<uint16_t> states_;
};

} // namespace lumivane::testkit
