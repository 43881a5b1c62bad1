#pragma once
#include "platform/MainThread.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumivane {

class ViewerWindows;

// Notices a remote-desktop viewer on this computer showing the receiver that is in use as its
// display: while the model is connected it looks every few seconds for the viewers' windows and
// asks QELScreenSharingRules about their titles. Main thread only.
class QELScreenSharingWatch {
public:
    static constexpr double kCheckSeconds = 5.0;
    static constexpr const char* kViewersKey = "qel.screenSharingViewers";
    // Executable base names of the common VNC and RDP viewers.
    static const std::vector<std::string>& defaultViewers();

    QELScreenSharingWatch(Clock& clock, std::shared_ptr<ViewerWindows> windows,
                          std::vector<std::string> viewers, std::function<void(bool)> onChange);

    // Absent names make the watch inactive (and its verdict false); new names while active take
    // effect at the next check.
    void update(std::optional<std::vector<std::string>> names);
    bool viewing() const { return viewing_; }
    bool active() const { return active_; }

private:
    void check();
    void set(bool value);

    std::shared_ptr<ViewerWindows> windows_;
    std::vector<std::string> viewers_;
    std::function<void(bool)> onChange_;
    std::vector<std::string> names_;
    bool active_ = false;
    bool viewing_ = false;
    MainTimer timer_;
};

} // namespace lumivane
