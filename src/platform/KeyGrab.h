#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace lumivane {

// A key the grab took from the desktop, by its wire key code.
struct GrabbedKeyEvent {
    uint16_t keyCode = 0;
    bool isDown = false;
    // EventFlags of the modifiers held.
    uint64_t flags = 0;
};

// Takes a few keys from the rest of the desktop while it holds them: the taken presses reach
// only this program. Only combinations without Control and Command (Super) are taken, so those
// always keep their meaning elsewhere. Main thread only.
class KeyGrab {
public:
    virtual ~KeyGrab() = default;
    // False, holding nothing, when any of the keys could not be taken (another program holds it).
    virtual bool grab(const std::vector<uint16_t>& keyCodes) = 0;
    virtual void release() = 0;
    virtual bool holding() const = 0;

    using OnEvent = std::function<void(const GrabbedKeyEvent&)>;
    // Made by the installed backend (PlatformBackends.h): on X, on the display of this program's
    // windows. None where the desktop offers no grab.
    static std::unique_ptr<KeyGrab> make(OnEvent onEvent);
};

} // namespace lumivane
