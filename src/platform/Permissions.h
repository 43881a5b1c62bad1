#pragma once
#include "platform/ObserverList.h"

#include <functional>
#include <memory>
#include <string>

namespace lumivane {

// The privacy permissions the engine asks about. On X11 they follow what the server allows:
// screen recording when the display's pixels can be read, accessibility (posting input) when
// XTEST is present, input monitoring when XInput2 is present.
class Permissions {
public:
    enum class Kind { screenRecording, accessibility, inputMonitoring };

    virtual ~Permissions() = default;

    // `xDisplay` is the X display concerned (":N"); empty means $DISPLAY.
    bool granted(Kind kind, const std::string& xDisplay = {}) { return check(kind, xDisplay); }
    // Whether the answer is still to come (GNOME's compositor is asked without waiting); granted()
    // meanwhile says what a desktop that answers allows, and observers hear once it is known.
    virtual bool notKnownYet(Kind /*kind*/) { return false; }
    // Whether what gives it is there but does not answer (GNOME's compositor holding its names while
    // it hangs), which a refusal's text says rather than that it is not running.
    virtual bool unanswered(Kind /*kind*/) { return false; }
    // `changed` runs on the main thread when what granted() or notKnownYet() says may have
    // changed by itself; releasing the subscription ends that. Answers read afresh tell nobody.
    virtual ObserverList::Subscription observeChanges(std::function<void()> /*changed*/) { return nullptr; }
    // Asks the person where the platform can; the answer comes from a later granted().
    virtual void request(Kind /*kind*/) {}

    static std::shared_ptr<Permissions> shared();
    static std::shared_ptr<Permissions> setShared(std::shared_ptr<Permissions> permissions);

protected:
    virtual bool check(Kind kind, const std::string& xDisplay) = 0;
};

} // namespace lumivane
