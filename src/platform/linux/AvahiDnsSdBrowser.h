#pragma once
#include "platform/ServiceBrowser.h"

#include <deque>
#include <map>
#include <memory>

class QTimer;
struct AvahiClient;
struct AvahiServiceBrowser;

namespace lumivane {

class AvahiQtPoll;

// DNS-SD browsing through the Avahi daemon, on the event loop of the thread that makes it. Each
// call into Avahi's client may wait for the daemon's answer (blocking D-Bus calls, up to D-Bus's
// 25 s), so the program gives it a thread of its own (ThreadedServiceBrowser). Avahi reports a
// service once per interface and protocol; this browser folds those instances into one service
// per name, found with its first instance and removed with its last, and resolves every instance
// so the addresses of all of them are known.
//
// The daemon allows each client a limited number of objects (browsers, resolvers), so nothing
// here holds one for long without a bound: a resolver is freed as soon as its instance answered,
// at most kMaxResolving are open at once, and a monitored service watches its TXT record with
// one record browser. Resolution comes first: watches open only while no resolution waits, and
// a refused resolver takes the room of the newest watch. Any lookup the daemon refuses is logged
// once per search and tried again a little later.
class AvahiDnsSdBrowser final : public ServiceBrowser {
public:
    static constexpr int kMaxResolving = 16;

    AvahiDnsSdBrowser();
    ~AvahiDnsSdBrowser() override;

    void setDelegate(Delegate* delegate) override { delegate_ = delegate; }
    void searchForServices(const std::string& type, const std::string& domain) override;
    void stop() override;

    class Service;

private:
    friend class Service;
    friend struct AvahiCallbacks;
    using Key = std::pair<int, int>; // interface, protocol

    struct PendingResolve {
        std::weak_ptr<Service> service;
        Key instance;
    };
    enum class Refused { browse, resolve, watch };

    void clientStateChanged(AvahiClient* client, int state);
    void browseEvent(int interface, int protocol, int event, const char* name);
    void connect();
    // Starts over with a new client a little later: the daemon may answer by then.
    void reconnectLater();
    void startBrowse();
    void dropServices();
    void instanceAppeared(int interface, int protocol, const std::string& name);
    void instanceVanished(int interface, int protocol, const std::string& name);

    // Called by the services.
    void queueResolve(const std::shared_ptr<Service>& service, Key instance);
    void queueWatch(const std::shared_ptr<Service>& service);
    void resolverFreed();
    void schedulePump();

    // Opens what waits, resolvers first, as far as the bound and the daemon allow.
    void pump();
    bool yieldNewestWatch();
    void refused(Refused what);
    void clearQueues();

    std::unique_ptr<AvahiQtPoll> poll_;
    AvahiClient* client_ = nullptr;
    ::AvahiServiceBrowser* browse_ = nullptr;
    Delegate* delegate_ = nullptr;
    std::string type_;
    std::string domain_;
    bool searching_ = false;
    bool reportedUnavailable_ = false;
    std::map<std::string, std::shared_ptr<Service>> services_;

    std::deque<PendingResolve> resolveQueue_;
    int openResolvers_ = 0;
    std::deque<std::weak_ptr<Service>> watchQueue_;
    std::deque<std::weak_ptr<Service>> openWatches_; // oldest first
    bool pumpScheduled_ = false;
    std::unique_ptr<QTimer> retry_;
    std::unique_ptr<QTimer> reconnect_;
    std::map<Refused, bool> reportedRefusal_;
};

} // namespace lumivane
