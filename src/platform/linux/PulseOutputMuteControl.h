#pragma once
#include "platform/OutputMuteControl.h"
#include "platform/SerialQueue.h"

#include <mutex>

struct pa_context;
struct pa_threaded_mainloop;

namespace lumivane {

// The sound server's default sink through libpulse: a threaded main loop, connected on first
// use and again after the server went away. Requests wait for their answers on a queue of their
// own, so the main thread never blocks on the server, except in flush(), which waits no longer
// than one connection's time-out; the destructor lets queued requests go unasked.
class PulseOutputMuteControl final : public OutputMuteControl {
public:
    static constexpr int kConnectTimeoutMs = 3000;

    PulseOutputMuteControl();
    ~PulseOutputMuteControl() override;

    void serverAnswers(std::function<void(bool)> done) override;
    void defaultOutput(OutputDone done) override;
    void output(const std::string& name, OutputDone done) override;
    void setMuted(const std::string& name, bool muted, SetDone done) override;
    void watchDefault(std::function<void()> changed) override;
    void flush() override;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
    SerialQueue queue_{"qel.output-mute"};
};

} // namespace lumivane
