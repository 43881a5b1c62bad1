#pragma once
#include "platform/DesktopAccess.h"
#include "platform/ObserverList.h"

#include <functional>
#include <memory>

namespace lumivane {

// Whether the sound server answers (a libpulse connection, PipeWire's included, never starting
// one), and where none does, whether PipeWire itself runs, so the missing piece can be named.
// Asked on a queue of its own, half a second at most for each server: answer() gives the last
// answer and asks again; only the first of a run waits, briefly, for its answer. A server that
// takes the connection and never answers, or a socket that never takes it, holds no answer.
// Main thread.
class SoundServerCheck {
public:
    SoundServerCheck();
    ~SoundServerCheck();

    DesktopAccessReport::Sound answer();
    // `changed` runs on the main thread when an answer differs from the last one given.
    ObserverList::Subscription observeChanges(std::function<void()> changed);

    // The question itself, answered where it is asked. Any thread.
    static DesktopAccessReport::Sound askNow();

    struct Answers;

private:
    std::shared_ptr<Answers> answers_;
};

} // namespace lumivane
