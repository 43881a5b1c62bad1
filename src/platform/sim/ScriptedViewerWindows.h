#pragma once
#include "platform/ViewerWindows.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lumivane {

// What a test says is running and on screen.
class ScriptedViewerWindows final : public ViewerWindows {
public:
    std::set<pid_t> running(const std::vector<std::string>& programs) override {
        asked = programs;
        return processes;
    }
    std::optional<std::vector<std::string>> titles(const std::set<pid_t>&) override {
        ++titleReads;
        return windowTitles;
    }
    std::set<pid_t> processes;
    std::optional<std::vector<std::string>> windowTitles = std::vector<std::string>{};
    std::vector<std::string> asked;
    int titleReads = 0;
};

} // namespace lumivane
