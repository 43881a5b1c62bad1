#pragma once
#include <functional>
#include <map>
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

// Outputs a test keeps in memory; answers at once.
class ScriptedOutputMuteControl final : public OutputMuteControl {
public:
    void serverAnswers(std::function<void(bool)> done) override { done(serverUp); }
    void defaultOutput(OutputDone done) override {
        ++defaultReads;
        done(!serverUp || current.empty() || !outputs.count(current) ? std::nullopt
                                                                     : std::optional(outputs[current]));
    }
    void output(const std::string& name, OutputDone done) override {
        done(serverUp && outputs.count(name) ? std::optional(outputs[name]) : std::nullopt);
    }
    void setMuted(const std::string& name, bool muted, SetDone done) override {
        writes.push_back({name, muted});
        if (!serverUp) {
            done(std::string(kNoServer));
            return;
        }
        if (failWrites || !outputs.count(name)) {
            done(std::string("Access denied"));
            return;
        }
        outputs[name].muted = muted;
        done(std::nullopt);
    }
    void watchDefault(std::function<void()> changed) override { watcher = std::move(changed); }
    // The person picks another output.
    void switchTo(const std::string& name) {
        current = name;
        if (watcher) watcher();
    }
    void add(const std::string& name, bool hardwareMute, bool muted = false) {
        outputs[name] = {name, hardwareMute, muted};
    }

    std::map<std::string, Output> outputs;
    std::string current;
    std::function<void()> watcher;
    std::vector<std::pair<std::string, bool>> writes;
    bool failWrites = false;
    // False: as if the sound server were not running.
    bool serverUp = true;
    int defaultReads = 0;
};

} // namespace lumivane
