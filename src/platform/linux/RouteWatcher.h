#pragma once

namespace lumivane {

// An rtnetlink socket subscribed to link and address changes. The owner polls fd() and calls
// drain() when it is readable; the messages themselves only say "look again".
class RouteWatcher {
public:
    RouteWatcher();
    ~RouteWatcher();
    RouteWatcher(const RouteWatcher&) = delete;
    RouteWatcher& operator=(const RouteWatcher&) = delete;

    // -1 when the socket could not be opened; route loss then goes unnoticed.
    int fd() const { return fd_; }
    // Reads everything pending; true when a link or address message was among it (or the
    // kernel dropped messages, which may have been such).
    bool drain();

private:
    int fd_ = -1;
};

} // namespace lumivane
