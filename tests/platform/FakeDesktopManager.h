// A stand-in for an EWMH window manager on an X display: it keeps a number of desktops on the
// root window, names its own check window as a running manager does, takes the root's
// substructure redirection, and records in the server's order the desktop requests sent to the
// root and the keys let go in its focused window (which covers the screen).
#pragma once
#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace lumivane::testkit {

class FakeDesktopManager {
public:
    struct Seen {
        enum class Kind { desktopRequest, keyRelease } kind;
        uint32_t value = 0; // the desktop asked for, or the X key code let go
        bool operator==(const Seen&) const = default;
        friend std::ostream& operator<<(std::ostream& out, const Seen& seen) {
            return out << (seen.kind == Kind::desktopRequest ? "desktop request " : "key release ")
                       << seen.value;
        }
    };

    FakeDesktopManager(const std::string& display, uint32_t desktops, uint32_t current);
    ~FakeDesktopManager();
    bool ready() const { return ready_; }

    // What arrived so far (waits until at least `count` did or the time is up). A desktop
    // request is honoured as a window manager would: the root's current desktop follows it.
    std::vector<Seen> seen(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // The root's _NET_CURRENT_DESKTOP now.
    uint32_t currentDesktop();
    // The manager goes away and its check window with it; the root keeps its stale properties.
    void quit();

private:
    uint32_t atom(const char* name);
    void setCardinal(uint32_t window, uint32_t property, uint32_t type, uint32_t value);

    xcb_connection_t* c_ = nullptr;
    uint32_t root_ = 0;
    uint32_t check_ = 0;
    uint32_t currentAtom_ = 0;
    bool ready_ = false;
    std::vector<Seen> seen_;
};

} // namespace lumivane::testkit
