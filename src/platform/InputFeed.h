#pragma once
#include "platform/EventSystem.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace lumivane {

// One physical input event as the relay sees it, whichever feed it came from: keys by the wire's
// key code, buttons by the X button number, motion by raw relative movement.
struct InputFeedEvent {
    enum class Type { keyDown, keyUp, buttonDown, buttonUp, motion, scroll };
    Type type = Type::motion;
    uint16_t keyCode = 0;
    // An auto-repeated key-down.
    bool repeat = false;
    // Keys: the modifier flags (EventFlags) held at the event; Caps Lock: whether it is locked now.
    uint64_t flags = 0;
    bool capsLocked = false;
    // 1 left, 2 middle, 3 right, 4-7 wheel clicks, 8 and up further buttons.
    uint32_t button = 0;
    // Motion: raw movement; scroll: wheel clicks (positive: up, left).
    double dx = 0;
    double dy = 0;
    EventPoint location;
    // The screen under the pointer, when known.
    std::optional<EventRect> screen;
    // Bound for a window of this program (the local path, which may swallow the event).
    bool local = false;
};

// Where the relay's events come from: started with a sink that answers, for a local event,
// whether it is swallowed. Everything runs on the main thread.
class InputFeed {
public:
    using Sink = std::function<bool(const InputFeedEvent&)>;
    virtual ~InputFeed() = default;
    virtual void start(Sink sink) = 0;
    virtual void stop() = 0;

    // A feed of this computer's input, made by the installed backend (PlatformBackends.h).
    static std::unique_ptr<InputFeed> make();
};

} // namespace lumivane
