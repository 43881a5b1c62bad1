// Paints filled rectangles on the root window of an X display, as a client drawing its picture.
#pragma once
#include <cstdint>
#include <string>

struct xcb_connection_t;

namespace lumivane::testkit {

class RootPainter {
public:
    explicit RootPainter(const std::string& display);
    ~RootPainter();
    RootPainter(const RootPainter&) = delete;
    RootPainter& operator=(const RootPainter&) = delete;

    // Sends one rectangle; the server draws it in its own time.
    void fill(uint32_t rgb, int16_t x, int16_t y, uint16_t width, uint16_t height);
    // A round trip: everything sent has been drawn when this returns.
    void sync();

private:
    xcb_connection_t* connection_;
    uint32_t root_ = 0, gc_ = 0;
};

} // namespace lumivane::testkit
