#pragma once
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
    // Asks the person where the platform can; the answer comes from a later granted().
    virtual void request(Kind /*kind*/) {}

    static std::shared_ptr<Permissions> shared();
    static std::shared_ptr<Permissions> setShared(std::shared_ptr<Permissions> permissions);

protected:
    virtual bool check(Kind kind, const std::string& xDisplay) = 0;
};

} // namespace lumivane
