#include "model/QELScreenSharingWatch.h"

#include "model/QELDurations.h"
#include "model/QELScreenSharingRules.h"
#include "platform/ViewerWindows.h"
#include "support/QELLog.h"

namespace lumivane {

const std::vector<std::string>& QELScreenSharingWatch::defaultViewers() {
    static const std::vector<std::string> viewers{
        "vncviewer", "xtigervncviewer", "xvnc4viewer", "ssvncviewer",       "gvncviewer",
        "remmina",   "vinagre",         "krdc",        "gnome-connections", "remote-viewer",
        "xfreerdp",  "xfreerdp3",       "wlfreerdp",   "rdesktop"};
    return viewers;
}

QELScreenSharingWatch::QELScreenSharingWatch(Clock& clock, std::shared_ptr<ViewerWindows> windows,
                                             std::vector<std::string> viewers,
                                             std::function<void(bool)> onChange)
    : windows_(std::move(windows)), viewers_(std::move(viewers)), onChange_(std::move(onChange)),
      timer_(clock) {}

void QELScreenSharingWatch::update(std::optional<std::vector<std::string>> names) {
    const bool wasActive = active_;
    active_ = names.has_value();
    names_ = names ? std::move(*names) : std::vector<std::string>{};
    if (active_ == wasActive) return;
    if (active_) {
        // This desktop announces no program launches: each check looks for the viewers afresh.
        timer_.startRepeating(nanosecondsOf(kCheckSeconds), [this] { check(); });
        check();
    } else {
        timer_.stop();
        set(false);
    }
}

void QELScreenSharingWatch::check() {
    const auto viewers = windows_->running(viewers_);
    if (viewers.empty()) {
        set(false);
        return;
    }
    const auto titles = windows_->titles(viewers);
    if (!titles) return; // unreadable: the last verdict stands until the next check
    set(QELScreenSharingRules::isViewing(*titles, names_));
}

void QELScreenSharingWatch::set(bool value) {
    if (value == viewing_) return;
    viewing_ = value;
    QELLog::note(std::string("[qel] Screen Sharing ") + (value ? "is showing" : "no longer shows") +
                 " the iMac in use as a display");
    if (onChange_) onChange_(value);
}

} // namespace lumivane
