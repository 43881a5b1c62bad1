#pragma once
#include "platform/OutputMuteControl.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lumivane {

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
