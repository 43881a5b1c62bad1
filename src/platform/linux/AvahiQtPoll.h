#pragma once
#include <avahi-common/watch.h>

#include <memory>

namespace lumivane {

// An Avahi poll API over the Qt event loop of the thread that makes it (the DNS-SD browser's own),
// so the Avahi client's callbacks run there and need no locks.
class AvahiQtPoll {
public:
    AvahiQtPoll();
    ~AvahiQtPoll();
    AvahiQtPoll(const AvahiQtPoll&) = delete;
    AvahiQtPoll& operator=(const AvahiQtPoll&) = delete;

    const AvahiPoll* api() const { return &api_; }

private:
    AvahiPoll api_{};
};

} // namespace lumivane
