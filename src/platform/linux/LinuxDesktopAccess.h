#pragma once
#include "platform/DesktopAccess.h"
#include "platform/SerialQueue.h"

#include <memory>

namespace lumivane {

// Asks the X server named by DISPLAY (a connection, a one-pixel read of the root window, the
// XTEST extension) and the sound server (a libpulse connection, PipeWire's included, without
// starting one). The sound server is asked on a queue of its own, half a second at most: a check
// gives its last answer and asks again, so a server that takes the connection and never answers
// holds only the first check of a run.
class LinuxDesktopAccess final : public DesktopAccess {
public:
    LinuxDesktopAccess();
    ~LinuxDesktopAccess() override;

    DesktopAccessReport check() override;
    Subscription observeChanges(std::function<void()> changed) override;

    struct SoundAnswers;

private:
    bool soundServerAnswers();

    std::shared_ptr<SoundAnswers> sound_;
    std::unique_ptr<SerialQueue> queue_;
};

} // namespace lumivane
