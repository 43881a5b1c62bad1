#pragma once
#include "platform/ServiceBrowser.h"

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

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
//
// A client is freed with everything it made: its browse, resolvers and watches go with it, so
// nothing here keeps a pointer to one past dropClient(). A daemon that lets a call wait out D-Bus's
// whole wait does not answer: its client is asked nothing more (waits of 25 s each would queue up)
// and is replaced by a new one, which waits for the daemon to answer again.
class AvahiDnsSdBrowser final : public ServiceBrowser {
public:
    static constexpr int kMaxResolving = 16;
    // A call that failed after this long waited for a daemon that did not answer (D-Bus waits 25 s).
    static constexpr std::chrono::seconds kNoAnswer{10};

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
    // Frees the client with its browse and lookups, forgetting them all. Never from inside one of
    // the client's callbacks.
    void dropClient();
    // Whether the client may be asked: there is one, and it is not quiet (its daemon answered and
    // it is not being freed). A failed client may still be asked: its calls fail at once.
    bool mayAsk() const { return client_ && !quiet_; }
    // Whether the client may be asked and has not failed.
    bool clientUsable() const;
    // One blocking call to the daemon; a failure that took kNoAnswer means it does not answer.
    template <typename Call> auto ask(Call&& call) {
        const auto asked = std::chrono::steady_clock::now();
        auto result = call();
        if (failed(result) && std::chrono::steady_clock::now() - asked >= kNoAnswer) noAnswer();
        return result;
    }
    static bool failed(const void* made) { return made == nullptr; }
    static bool failed(int result) { return result < 0; }
    void noAnswer();
    void reportUnavailable(const std::string& why);
    void startBrowse();
    void closeBrowse();
    void dropServices();
    // Stops a service that leaves this browser; one that may still own lookups of a quiet client
    // is kept until the client is freed, since those lookups' callbacks point at it.
    void retire(const std::shared_ptr<Service>& service);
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
    // The client is asked nothing more: its daemon did not answer, or it is being freed. Lookups
    // are then forgotten rather than freed one by one; they go with the client.
    bool quiet_ = false;
    std::map<std::string, std::shared_ptr<Service>> services_;
    std::vector<std::shared_ptr<Service>> retired_;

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
