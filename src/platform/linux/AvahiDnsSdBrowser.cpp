#include "platform/linux/AvahiDnsSdBrowser.h"

#include "platform/MainThread.h"
#include "platform/UnifiedLog.h"
#include "platform/linux/AvahiBrowsedService.h"
#include "platform/linux/AvahiQtPoll.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>

#include <QTimer>

#include <chrono>
#include <utility>

namespace lumivane {

namespace {

// How long a lookup the daemon refused waits before it is asked for again.
constexpr int kRetryMilliseconds = 1000;
// How long a client that could not be made, or whose bus went away, waits before it starts over.
constexpr int kReconnectMilliseconds = 5000;

std::string withoutTrailingDot(std::string text) {
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

} // namespace

void AvahiCallbacks::client(AvahiClient* client, AvahiClientState state, void* browser) {
    static_cast<AvahiDnsSdBrowser*>(browser)->clientStateChanged(client, state);
}

void AvahiCallbacks::browse(::AvahiServiceBrowser* from, AvahiIfIndex interface, AvahiProtocol protocol,
                            AvahiBrowserEvent event, const char* name, const char*, const char*,
                            AvahiLookupResultFlags, void* browser) {
    auto* target = static_cast<AvahiDnsSdBrowser*>(browser);
    // A browse forgotten with its quiet client may still report until the client is freed.
    if (from == target->browse_) target->browseEvent(interface, protocol, event, name);
}

AvahiDnsSdBrowser::AvahiDnsSdBrowser() : poll_(std::make_unique<AvahiQtPoll>()) {
    retry_ = std::make_unique<QTimer>();
    retry_->setSingleShot(true);
    QObject::connect(retry_.get(), &QTimer::timeout, retry_.get(), [this] {
        startBrowse();
        pump();
    });
    reconnect_ = std::make_unique<QTimer>();
    reconnect_->setSingleShot(true);
    QObject::connect(reconnect_.get(), &QTimer::timeout, reconnect_.get(), [this] {
        if (clientUsable()) return;
        dropClient();
        if (searching_) searchForServices(type_, domain_);
    });
}

AvahiDnsSdBrowser::~AvahiDnsSdBrowser() {
    delegate_ = nullptr;
    searching_ = false;
    retry_->stop();
    reconnect_->stop();
    // Freeing the client ends its lookups without asking the daemon, which may not answer.
    dropClient();
}

bool AvahiDnsSdBrowser::clientUsable() const {
    return mayAsk() && avahi_client_get_state(client_) != AVAHI_CLIENT_FAILURE;
}

void AvahiDnsSdBrowser::connect() {
    if (client_) return;
    reconnect_->stop(); // this is the new client a start-over would make
    int error = 0;
    const auto asked = std::chrono::steady_clock::now();
    // Without the daemon the client waits for it rather than failing. Its reports from inside
    // avahi_client_new are not this browser's yet: nothing may call into it before it returns.
    AvahiClient* made =
        avahi_client_new(poll_->api(), AVAHI_CLIENT_NO_FAIL, AvahiCallbacks::client, this, &error);
    // A daemon that holds its name and does not answer leaves the client waiting, once D-Bus gave
    // up on it, for a daemon to appear, which never happens while that one holds the name; a
    // process that holds the name and keeps calls unanswered fails the client the same way.
    const bool unanswered = std::chrono::steady_clock::now() - asked >= kNoAnswer &&
                            (!made || avahi_client_get_state(made) != AVAHI_CLIENT_S_RUNNING);
    client_ = made;
    if (client_ && !unanswered) {
        if (avahi_client_get_state(client_) == AVAHI_CLIENT_S_RUNNING) reportedUnavailable_ = false;
        return;
    }
    dropClient();
    reportUnavailable(unanswered ? "the Avahi daemon does not answer" : avahi_strerror(error));
    reconnectLater();
}

void AvahiDnsSdBrowser::reconnectLater() {
    if (!reconnect_->isActive()) reconnect_->start(kReconnectMilliseconds);
}

void AvahiDnsSdBrowser::reportUnavailable(const std::string& why) {
    if (reportedUnavailable_) return;
    reportedUnavailable_ = true;
    logPlain("Lumivane: DNS-SD browsing unavailable: " + why);
}

void AvahiDnsSdBrowser::noAnswer() {
    if (quiet_) return;
    quiet_ = true;
    reportUnavailable("the Avahi daemon does not answer");
    // Possibly inside one of the client's callbacks: it is replaced on the next turn.
    reconnect_->start(0);
}

void AvahiDnsSdBrowser::dropClient() {
    quiet_ = true;
    browse_ = nullptr;
    dropServices();
    openResolvers_ = 0;
    if (client_) avahi_client_free(client_);
    client_ = nullptr;
    retired_.clear();
    quiet_ = false;
}

void AvahiDnsSdBrowser::searchForServices(const std::string& type, const std::string& domain) {
    stop();
    type_ = withoutTrailingDot(type);
    domain_ = withoutTrailingDot(domain);
    searching_ = true;
    reportedRefusal_.clear();
    if (client_ && !clientUsable()) dropClient();
    connect();
    startBrowse();
}

void AvahiDnsSdBrowser::startBrowse() {
    if (browse_ || !searching_ || !mayAsk() || avahi_client_get_state(client_) != AVAHI_CLIENT_S_RUNNING)
        return;
    browse_ = ask([this] {
        return avahi_service_browser_new(client_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type_.c_str(),
                                         domain_.c_str(), AvahiLookupFlags(0), AvahiCallbacks::browse, this);
    });
    if (!browse_ && !quiet_) refused(Refused::browse);
}

void AvahiDnsSdBrowser::closeBrowse() {
    if (!browse_) return;
    auto* browse = std::exchange(browse_, nullptr);
    // A quiet client's browse is forgotten: it goes with the client, and reports to this browser.
    if (mayAsk()) ask([browse] { return avahi_service_browser_free(browse); });
}

void AvahiDnsSdBrowser::stop() {
    searching_ = false;
    retry_->stop();
    closeBrowse();
    clearQueues();
    auto gone = std::move(services_);
    services_.clear();
    for (auto& [name, service] : gone)
        retire(service);
}

void AvahiDnsSdBrowser::retire(const std::shared_ptr<Service>& service) {
    service->stop();
    if (quiet_ && client_) retired_.push_back(service);
}

void AvahiDnsSdBrowser::clearQueues() {
    resolveQueue_.clear();
    watchQueue_.clear();
    openWatches_.clear();
}

void AvahiDnsSdBrowser::dropServices() {
    // The daemon went away: its browse and lookups are void, and so is what they found.
    closeBrowse();
    clearQueues();
    auto gone = std::move(services_);
    services_.clear();
    for (auto& [name, service] : gone) {
        retire(service);
        if (delegate_) delegate_->didRemoveService(service, false);
    }
}

void AvahiDnsSdBrowser::clientStateChanged(AvahiClient* client, int state) {
    // Reports from inside avahi_client_new come before connect() took the client; it looks at
    // the state itself once the call returns.
    if (client != client_) return;
    switch (state) {
    case AVAHI_CLIENT_S_RUNNING:
        reportedUnavailable_ = false;
        startBrowse();
        break;
    case AVAHI_CLIENT_CONNECTING:
        dropServices();
        break;
    case AVAHI_CLIENT_FAILURE:
        // The bus closed with the failure: freeing the client's lookups asks nothing of it.
        dropServices();
        // The bus itself is gone: start over with a new client a little later.
        reconnectLater();
        break;
    default:
        break;
    }
}

void AvahiDnsSdBrowser::browseEvent(int interface, int protocol, int event, const char* name) {
    if (!name) return;
    if (event == AVAHI_BROWSER_NEW) instanceAppeared(interface, protocol, name);
    if (event == AVAHI_BROWSER_REMOVE) instanceVanished(interface, protocol, name);
}

void AvahiDnsSdBrowser::instanceAppeared(int interface, int protocol, const std::string& name) {
    auto [it, isNew] = services_.try_emplace(name);
    if (isNew) it->second = std::make_shared<Service>(*this, name);
    auto service = it->second;
    service->addInstance(interface, protocol);
    if (isNew && delegate_) delegate_->didFindService(service, false);
}

void AvahiDnsSdBrowser::instanceVanished(int interface, int protocol, const std::string& name) {
    auto it = services_.find(name);
    if (it == services_.end()) return;
    auto service = it->second;
    if (service->removeInstance(interface, protocol)) return;
    services_.erase(it);
    retire(service);
    if (delegate_) delegate_->didRemoveService(service, false);
}

void AvahiDnsSdBrowser::queueResolve(const std::shared_ptr<Service>& service, Key instance) {
    resolveQueue_.push_back({service, instance});
    schedulePump();
}

void AvahiDnsSdBrowser::queueWatch(const std::shared_ptr<Service>& service) {
    watchQueue_.push_back(service);
    schedulePump();
}

void AvahiDnsSdBrowser::resolverFreed() {
    --openResolvers_;
    schedulePump();
}

void AvahiDnsSdBrowser::schedulePump() {
    // One pass per event-loop turn, outside the callbacks that asked for it.
    runOnNextTurn(retry_.get(), pumpScheduled_, [this] { pump(); });
}

void AvahiDnsSdBrowser::pump() {
    if (!mayAsk() || retry_->isActive()) return;
    while (openResolvers_ < kMaxResolving && !resolveQueue_.empty()) {
        auto service = resolveQueue_.front().service.lock();
        const Key instance = resolveQueue_.front().instance;
        if (!service) {
            resolveQueue_.pop_front();
            continue;
        }
        const auto opened = service->openResolver(instance);
        if (quiet_) return;
        if (opened == Service::Open::refused) {
            if (yieldNewestWatch()) continue;
            return refused(Refused::resolve);
        }
        resolveQueue_.pop_front();
        if (opened == Service::Open::opened) ++openResolvers_;
    }
    // Resolution first: a standing watch takes room only when nothing waits to be resolved.
    if (!resolveQueue_.empty()) return;
    while (!watchQueue_.empty()) {
        auto service = watchQueue_.front().lock();
        if (!service) {
            watchQueue_.pop_front();
            continue;
        }
        const auto opened = service->openWatch();
        if (quiet_) return;
        if (opened == Service::Open::refused) return refused(Refused::watch);
        watchQueue_.pop_front();
        if (opened == Service::Open::opened) openWatches_.push_back(service);
    }
}

bool AvahiDnsSdBrowser::yieldNewestWatch() {
    while (!openWatches_.empty()) {
        auto service = openWatches_.back().lock();
        openWatches_.pop_back();
        if (!service || !service->hasWatch()) continue;
        service->closeWatch();
        watchQueue_.push_back(service);
        return true;
    }
    return false;
}

void AvahiDnsSdBrowser::refused(Refused what) {
    if (!reportedRefusal_[what]) {
        reportedRefusal_[what] = true;
        const char* lookup = what == Refused::browse    ? "browse"
                             : what == Refused::resolve ? "resolution"
                                                        : "TXT watch";
        const int error = client_ ? avahi_client_errno(client_) : AVAHI_ERR_DISCONNECTED;
        logPlain(std::string("Lumivane: DNS-SD ") + lookup + " refused by the daemon (" +
                 avahi_strerror(error) + "); trying again");
    }
    retry_->start(kRetryMilliseconds);
}

} // namespace lumivane
