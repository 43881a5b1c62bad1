#pragma once
#include "input/KGLocalPointerModifiers.h"
#include "platform/Permissions.h"

#include <functional>
#include <memory>
#include <string>

namespace lumivane {

// While the receiver controls this computer and holds Shift, Control, Alt or Super, clicks made
// with this computer's own mouse should carry those modifiers too. On X11 they already do: the
// session presses the receiver's modifiers with XTest, so they are part of the server's keyboard
// state that every click reports. The bridge therefore keeps the flags and an "active" state that
// follows them (what a platform tap on local clicks would need), and writes its lines to the
// input debug log; it changes no event itself. Each session owns one. Main thread only.
class KGLocalPointerModifierBridge {
public:
    static constexpr const char* kActiveLine = "sender local-pointer modifier bridge active";
    static constexpr const char* kUnavailableLine =
        "sender local-pointer modifier bridge unavailable; check Accessibility";
    static constexpr const char* kClickLinePrefix = "sender local click with remote modifiers=";

    struct Parts {
        std::shared_ptr<Permissions> permissions; // none: the shared one
        std::function<void(std::string)> log;     // none: the input debug log
        std::function<bool()> detailed;           // none: the input debug log's mode
    };

    KGLocalPointerModifierBridge() : KGLocalPointerModifierBridge(Parts{}) {}
    explicit KGLocalPointerModifierBridge(Parts parts);

    // The flags the session holds down for the receiver, or none.
    void update(uint64_t flags);
    // A local pointer event passing by: the flags are added; a changed left-button press is
    // logged in detailed mode.
    void handle(MouseEvent& event);

    bool active() const { return active_; }
    uint64_t remoteFlags() const { return modifiers_.remoteFlags; }

private:
    void log(std::string line) const;

    Parts parts_;
    KGLocalPointerModifiers modifiers_;
    bool active_ = false;
};

} // namespace lumivane
