#pragma once
#include "platform/EventSystem.h"
#include "platform/InputFeed.h"

#include <QObject>
#include <QPoint>

#include <memory>

namespace lumivane {

// The relay's feed on X11, one record per physical event: keys go by keyboard focus, pointer
// buttons and the wheel by the window under the pointer. Events bound for this program's own
// windows take the local path, an application event filter that may swallow them; all others
// come from the event stand-in's raw input tap on the root window, which only listens. Motion
// always comes from the tap, whose raw relative movement keeps flowing while the pointer is pinned
// at a screen edge; Caps Lock too, since only XKB knows whether a press locked or unlocked.
// Events of XTest devices are posted by programs (this one's own injection among them) and are
// left out of the tap's share unless `relaySyntheticInput` says otherwise (tests drive the relay
// with XTest). Main thread only.
class X11InputFeed final : public QObject, public InputFeed {
public:
    struct Options {
        bool relaySyntheticInput = false;
        std::shared_ptr<EventSystem> events; // none: the shared one
    };

    X11InputFeed() : X11InputFeed(Options{}) {}
    explicit X11InputFeed(Options options);
    ~X11InputFeed() override;

    void start(Sink sink) override;
    void stop() override;
    // Whether the raw tap runs (false without an X display or XInput2).
    bool tapping() const { return tap_ != nullptr; }

    // The X state bits of a key event as EventFlags.
    static uint64_t flagsFromX11State(uint32_t state);

    // Wheel angles (120 a click) in whole clicks; what falls short of a click waits for more in
    // the same direction.
    struct WheelRest {
        static constexpr int kAnglePerClick = 120;
        QPoint rest;
        QPoint add(QPoint angleDelta);
    };

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void deliverFromTap(const InputTapEvent& event);
    static std::optional<EventRect> screenAt(EventPoint point);

    Options options_;
    Sink sink_;
    std::unique_ptr<InputTap> tap_;
    // Bumped on every start and stop, so tap events queued for an earlier run are dropped.
    std::shared_ptr<int> generation_ = std::make_shared<int>(0);
    bool filtering_ = false;
    WheelRest wheelRest_;
};

} // namespace lumivane
