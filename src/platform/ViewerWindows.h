#pragma once
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sys/types.h>

namespace lumivane {

// Remote-desktop viewers running on this computer and the titles of their windows on screen.
// Main thread only.
class ViewerWindows {
public:
    virtual ~ViewerWindows() = default;
    // Processes whose executable's base name is one of `programs`.
    virtual std::set<pid_t> running(const std::vector<std::string>& programs) = 0;
    // Titles of the windows of these processes that are on screen (mapped, not hidden); absent
    // when the desktop's window list cannot be read.
    virtual std::optional<std::vector<std::string>> titles(const std::set<pid_t>& processes) = 0;

    static std::shared_ptr<ViewerWindows> shared();
    static std::shared_ptr<ViewerWindows> setShared(std::shared_ptr<ViewerWindows> windows);
};

} // namespace lumivane
