// lumivane-xdriver: plays a person's clicks and keys on the X display in $DISPLAY, for the app's
// road. Waiting commands poll until what they wait for is there, or fail after their timeout.
#include "ScreenMap.h"
#include "ScreenSides.h"
#include "XDriver.h"

#include "platform/linux/LinuxBackends.h"
#include "platform/linux/RandrOutputs.h"
#include "platform/linux/RandrScreen.h"
#include "platform/linux/RandrSingleOutput.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace lumivane;
using namespace lumivane::xdriver;

namespace {

const char* const kUsage = R"(usage: lumivane-xdriver COMMAND ...   (on the X display in $DISPLAY)
  desktop WxH                       show the screen's one output at WxH from the corner
  click X Y [BUTTON]                move there and click (1 left, 3 right)
  click-window NAME [BUTTON] [S]    click the middle of a window of that WM_CLASS
  click-text MAP TEXT [BUTTON] [S]  click the middle of the screen map's item with that text
  wait-text MAP TEXT [S]            wait until the screen map has an item with that text
                                    (both: MAP --in WINDOW TEXT looks only in that window)
  key COMBO                         press keys together: ctrl+q, Return, shift+Tab
  type TEXT                         press each character's key
  paint X Y W H SECONDS             a window there that changes colour every frame
  monitors                          the screen's size, then its RandR monitors: NAME X Y W H,
                                    then the program's own modes: mode NAME
  reach-right [S]                   move the pointer from the main screen across its right edge
                                    onto the display beside it and click a window opened there
  window NAME [S]                   wait for a window of that WM_CLASS; print X Y W H
  wait-focus NAME [S]               wait until a window of that WM_CLASS has the keyboard focus
  wait-tray [S]                     wait until a system tray has taken the screen's tray selection
  windows                           print every window with a WM_CLASS
  focus                             print the window that has the keyboard focus
  focus-at X Y                      give it to the window with a WM_CLASS under that point
Waiting commands give up after S seconds (default 20).
)";

int number(const std::string& text, int fallback) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    return end && *end == '\0' && !text.empty() ? int(value) : fallback;
}

// Polls `found` every 50 ms until it answers true or `seconds` passed.
bool waitFor(double seconds, const std::function<bool()>& found) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!found()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

int fail(const std::string& why) {
    std::fprintf(stderr, "lumivane-xdriver: %s\n", why.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    installLinuxBackends();
    std::vector<std::string> a(argv + 1, argv + argc);
    // click-text and wait-text MAP --in WINDOW TEXT ...: only that window's items.
    std::string window;
    if (a.size() >= 4 && (a[0] == "click-text" || a[0] == "wait-text") && a[2] == "--in") {
        window = a[3];
        a.erase(a.begin() + 2, a.begin() + 4);
    }
    const char* display = std::getenv("DISPLAY");
    if (a.empty() || !display) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string& command = a[0];
    const auto arg = [&](size_t i) { return i < a.size() ? a[i] : std::string(); };

    if (command == "desktop") {
        const auto x = arg(1).find('x');
        const int width = number(arg(1).substr(0, x), 0);
        const int height = x == std::string::npos ? 0 : number(arg(1).substr(x + 1), 0);
        if (width < 1 || height < 1) return fail("desktop needs WxH");
        const std::string failed = showSingleOutputDesktop(display, width, height);
        return failed.empty() ? 0 : fail(failed);
    }

    if (command == "monitors") {
        RandrScreen screen(display);
        if (!screen.connected()) return fail(std::string("cannot open display ") + display);
        if (const auto size = screen.size()) std::printf("screen %d %d\n", size->width, size->height);
        for (const auto& m : screen.monitors())
            std::printf("%s %d %d %d %d\n", m.name.c_str(), int(m.area.x), int(m.area.y), int(m.area.width),
                        int(m.area.height));
        for (const auto& mode : RandrOutputs(screen).modeNamesStarting("lumivane:"))
            std::printf("mode %s\n", mode.c_str());
        return 0;
    }

    XDriver x(display);
    if (!x.connected()) return fail(std::string("cannot open display ") + display);

    if (command == "click" && a.size() >= 3) {
        const int left = number(a[1], -1), top = number(a[2], -1);
        if (left < 0 || top < 0) return fail("not a point on the screen: " + a[1] + " " + a[2]);
        x.click(left, top, number(arg(3), 1));
        return 0;
    }
    if (command == "click-window" && a.size() >= 2) {
        std::optional<Area> area;
        if (!waitFor(number(arg(3), 20), [&] { return bool(area = x.window(a[1])); }))
            return fail("no window " + a[1]);
        x.click(area->x + area->width / 2, area->y + area->height / 2, number(arg(2), 1));
        return 0;
    }
    if ((command == "click-text" || command == "wait-text") && a.size() >= 3) {
        const bool click = command == "click-text";
        const int seconds = number(arg(click ? 4 : 3), 20);
        std::optional<MapItem> item;
        const auto items = [&] {
            auto all = readScreenMap(a[1]);
            return window.empty() ? all : itemsOfWindow(all, window);
        };
        if (!waitFor(seconds, [&] { return bool(item = findItem(items(), a[2])); }))
            return fail("nothing named \"" + a[2] + "\" on screen");
        if (click) x.click(item->x + item->width / 2, item->y + item->height / 2, number(arg(3), 1));
        return 0;
    }
    if (command == "window" && a.size() >= 2) {
        std::optional<Area> area;
        if (!waitFor(number(arg(2), 20), [&] { return bool(area = x.window(a[1])); }))
            return fail("no window " + a[1]);
        std::printf("%d %d %d %d\n", area->x, area->y, area->width, area->height);
        return 0;
    }
    if (command == "reach-right") {
        const auto sides = mainAndRight(display);
        if (!sides) return fail("no display right of the main screen");
        const auto& [main, right] = *sides;
        int atX = -1, atY = -1;
        const int fromX = main.x + main.width - 150, fromY = main.y + main.height / 2;
        if (!x.crossAndClick(fromX, fromY, right, number(arg(1), 60), atX, atY)) {
            if (atX < right.x)
                return fail("the pointer stopped at the edge, at " + std::to_string(atX) + "," +
                            std::to_string(atY));
            return fail("the window on the receiver's display did not get the click");
        }
        std::printf("pointer reached the receiver's display at %d,%d\n", atX, atY);
        return 0;
    }
    if (command == "focus-at" && a.size() == 3)
        return x.focusWindowAt(number(a[1], -1), number(a[2], -1)) ? 0 : fail("no window there");
    if (command == "focus") {
        std::printf("0x%x\n", x.focus());
        return 0;
    }
    if (command == "wait-focus" && a.size() >= 2) {
        if (!waitFor(number(arg(2), 20), [&] { return x.hasFocus(a[1]); }))
            return fail("the keyboard focus did not come to " + a[1]);
        return 0;
    }
    if (command == "wait-tray") {
        if (!waitFor(number(arg(1), 20), [&] { return x.trayReady(); })) return fail("no system tray");
        return 0;
    }
    if (command == "windows") {
        std::fputs(x.windows().c_str(), stdout);
        return 0;
    }
    if (command == "key" && a.size() == 2) return x.key(a[1]) ? 0 : fail("unknown key " + a[1]);
    if (command == "type" && a.size() == 2) return x.type(a[1]) ? 0 : fail("cannot type " + a[1]);
    if (command == "paint" && a.size() == 6) {
        x.paint({number(a[1], 0), number(a[2], 0), number(a[3], 1), number(a[4], 1)},
                std::atof(a[5].c_str()));
        return 0;
    }
    std::fputs(kUsage, stderr);
    return 2;
}
