#pragma once
#include <functional>
#include <optional>
#include <string>

struct xcb_connection_t;
struct _XCBKeySymbols;

namespace lumivane::xdriver {

struct Area {
    int x = 0, y = 0, width = 0, height = 0;
};

// A person's hands on one X display through XTest.
class XDriver {
public:
    explicit XDriver(const std::string& display);
    ~XDriver();
    XDriver(const XDriver&) = delete;
    XDriver& operator=(const XDriver&) = delete;

    bool connected() const;
    void click(int x, int y, int button);
    // "ctrl+q", "Return", "shift+Tab": modifiers held while the last key is pressed.
    bool key(const std::string& combo);
    // Each character as its own key (letters, digits, space, a few marks).
    bool type(const std::string& text);
    // A mapped window whose WM_CLASS instance or class is `name`, in screen coordinates.
    std::optional<Area> window(const std::string& name);
    // Every mapped window with a WM_CLASS: "<instance> <class> <x> <y> <width> <height>" a line.
    std::string windows();
    // The window that has the keyboard focus, as a number (0 none, 1 pointer root).
    unsigned focus();
    // Gives the keyboard focus to the innermost window with a WM_CLASS under a point of the screen,
    // as a window manager does on a click there (a point, not a WM_CLASS: a program's tray icon has
    // the same WM_CLASS as its windows).
    bool focusWindowAt(int x, int y);
    // Whether a system tray has taken the screen's tray selection (_NET_SYSTEM_TRAY_S0), the moment
    // programs can dock their icons in it.
    bool trayReady();
    // Whether a window of that WM_CLASS has the keyboard focus.
    bool hasFocus(const std::string& name);
    // A window of its own over the area that changes colour every frame until `seconds` passed,
    // as a video played there does.
    void paint(const Area& area, double seconds);

    // Opens a window inside `target`, moves the pointer in steps from `from` (a point on the main
    // screen) across the shared edge to the window's middle and clicks it. True once the window
    // got the press within `seconds`; `reached` is where the server put the pointer.
    bool crossAndClick(int fromX, int fromY, const Area& target, double seconds, int& reachedX,
                       int& reachedY);

private:
    // Visits every mapped window with a WM_CLASS until `visit` answers true.
    void eachWindow(const std::function<bool(unsigned id, const std::string& instance,
                                             const std::string& klass, const Area&)>& visit);
    unsigned keycode(unsigned keysym);
    void fake(int type, unsigned detail, int x = 0, int y = 0);
    void sync();

    xcb_connection_t* c_ = nullptr;
    _XCBKeySymbols* symbols_ = nullptr;
    unsigned root_ = 0;
};

} // namespace lumivane::xdriver
