#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumivane {

// This computer's default sound output and its mute switch, asked of the sound server. Called on
// the main thread; every answer comes back on the main thread.
class OutputMuteControl {
public:
    struct Output {
        std::string name;
        // Muted in the hardware: the output's monitor, which the relay records, keeps the sound.
        // A software mute silences the monitor too.
        bool hardwareMute = false;
        bool muted = false;
    };
    using OutputDone = std::function<void(std::optional<Output>)>;
    // Absent on success, else the server's reason (kNoServer when none answered).
    using SetDone = std::function<void(std::optional<std::string> error)>;
    static constexpr const char* kNoServer = "no sound server";

    virtual ~OutputMuteControl() = default;
    // Whether a sound server answers now.
    virtual void serverAnswers(std::function<void(bool)> done) = 0;
    // Absent when there is no server or no default output.
    virtual void defaultOutput(OutputDone done) = 0;
    // Absent when there is no server or no such output.
    virtual void output(const std::string& name, OutputDone done) = 0;
    virtual void setMuted(const std::string& name, bool muted, SetDone done) = 0;
    // `changed` runs whenever the default output may have changed; an empty function stops that.
    virtual void watchDefault(std::function<void()> changed) = 0;
    // Waits until every request made so far has reached the server (at quit), but not for a server
    // that does not answer.
    virtual void flush() {}

    static std::shared_ptr<OutputMuteControl> shared();
    static std::shared_ptr<OutputMuteControl> setShared(std::shared_ptr<OutputMuteControl> control);
};

} // namespace lumivane
