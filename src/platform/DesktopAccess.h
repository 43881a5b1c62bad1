#pragma once
#include "platform/ObserverList.h"

#include <functional>
#include <memory>
#include <string>

namespace lumivane {

// What this computer lets the program do, as far as a person can change it: read the X display
// (on GNOME's Wayland, have the compositor's screen cast, and have it answer), send input through it
// (the compositor's remote desktop), and reach the sound server. Nothing there needs to be allowed, so these
// are the causes that remain.
struct DesktopAccessReport {
    enum class Display {
        readable,
        noDisplay,        // DISPLAY is empty
        waylandWithoutX,  // a Wayland session, and no X display to reach
        refused,          // the X server refused the connection (cookie) or is not running
        unreadable,       // connected, but the screen's pixels cannot be read
        screenCast,       // GNOME's compositor casts the screen
        noScreenCast,     // GNOME's Wayland session, without the compositor's screen cast on the bus
        screenCastSilent, // the compositor holds its screen cast's name but does not answer there
        screenCastAsked,  // the compositor holds its screen cast's name and has not answered yet
    };
    enum class Input {
        accepted,
        xtestMissing,        // the X server has no XTEST: input cannot be injected
        needsDisplay,        // unknown until the display can be reached
        remoteDesktop,       // GNOME's compositor takes input through its remote desktop
        noRemoteDesktop,     // GNOME's Wayland session, without the compositor's remote desktop
        remoteDesktopSilent, // the compositor holds its remote desktop's name but does not answer there
        remoteDesktopAsked,  // the compositor holds its remote desktop's name and has not answered yet
    };
    enum class Sound {
        reachable,
        unreachable,
        pipeWireWithoutPulse, // PipeWire runs, but not its PulseAudio service, the way to its sound
    };

    Display display = Display::readable;
    Input input = Input::accepted;
    Sound sound = Sound::reachable;
    std::string displayName; // the DISPLAY value, for the texts

    // Whether any row names a cause a person can mend; one not known yet names none.
    bool needsAttention() const {
        return (display != Display::readable && display != Display::screenCast &&
                display != Display::screenCastAsked) ||
               input == Input::xtestMissing || input == Input::noRemoteDesktop ||
               input == Input::remoteDesktopSilent || sound != Sound::reachable;
    }
    // The compositor's screen cast and remote desktop stand for the X display and XTEST.
    bool throughCompositor() const {
        return display == Display::screenCast || display == Display::noScreenCast ||
               display == Display::screenCastSilent || display == Display::screenCastAsked;
    }
    bool operator==(const DesktopAccessReport&) const = default;
};

// The stand-in that checks them on every call. Main thread. The sound server is asked off the
// main thread: a check gives the last answer and asks again (only the very first check waits for
// an answer, 0.3 s at most), and observers hear when a later answer differs.
class DesktopAccess {
public:
    using Subscription = ObserverList::Subscription;

    virtual ~DesktopAccess() = default;
    virtual DesktopAccessReport check() = 0;
    // `changed` runs on the main thread when what check() would say has changed since it last
    // said it; releasing the subscription ends that.
    virtual Subscription observeChanges(std::function<void()> /*changed*/) { return nullptr; }

    static std::shared_ptr<DesktopAccess> shared();
    static std::shared_ptr<DesktopAccess> setShared(std::shared_ptr<DesktopAccess> access);
};

} // namespace lumivane
