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

namespace lumivane {

namespace {

// How long a lookup the daemon refused waits before it is asked for again.
constexpr int kRetryMilliseconds = 1000;
// How long a client that could not be made, or whose bus went away, waits before it starts over.
constexpr int kReconnectMilliseconds = 5000;
// A client whose making took this long waited for a daemon that did not answer (D-Bus waits 25 s).
constexpr std::chrono::seconds kNoAnswer{10};

std::string withoutTrailingDot(std::string text) {
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

} // namespace

void AvahiCallbacks::client(AvahiClient* client, AvahiClientState state, void* browser) {
    static_cast<AvahiDnsSdBrowser*>(browser)->clientStateChanged(client, state);
}

void AvahiCallbacks::browse(::AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
                            AvahiBrowserEvent event, const char* name, const char*, const char*,
                            AvahiLookupResultFlags, void* browser) {
    static_cast<AvahiDnsSdBrowser*>(browser)->browseEvent(interface, protocol, event, name);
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
        if (client_) avahi_client_free(client_);
        client_ = nullptr;
        if (searching_) searchForServices(type_, domain_);
    });
}

AvahiDnsSdBrowser::~AvahiDnsSdBrowser() {
    delegate_ = nullptr;
    stop();
    if (client_) avahi_client_free(client_);
}

void AvahiDnsSdBrowser::connect() {
    if (client_) return;
    int error = 0;
    const auto asked = std::chrono::steady_clock::now();
    // Without the daemon the client waits for it rather than failing.
    client_ = avahi_client_new(poll_->api(), AVAHI_CLIENT_NO_FAIL, AvahiCallbacks::client, this, &error);
    // A daemon that holds its name and does not answer leaves the client waiting, once D-Bus gave
    // up on it, for a daemon to appear, which never happens while that one holds the name.
    const bool unanswered = client_ && std::chrono::steady_clock::now() - asked >= kNoAnswer &&
                            avahi_client_get_state(client_) != AVAHI_CLIENT_S_RUNNING;
    if (client_ && !unanswered) return;
    if (client_) avahi_client_free(client_);
    client_ = nullptr;
    if (!reportedUnavailable_) {
        reportedUnavailable_ = true;
        logPlain(std::string("Lumivane: DNS-SD browsing unavailable: ") +
                 (unanswered ? "the Avahi daemon does not answer" : avahi_strerror(error)));
    }
    reconnectLater();
}

void AvahiDnsSdBrowser::reconnectLater() {
    if (!reconnect_->isActive()) reconnect_->start(kReconnectMilliseconds);
}

void AvahiDnsSdBrowser::searchForServices(const std::string& type, const std::string& domain) {
    stop();
    type_ = withoutTrailingDot(type);
    domain_ = withoutTrailingDot(domain);
    searching_ = true;
    reportedRefusal_.clear();
    connect();
    if (client_ && avahi_client_get_state(client_) == AVAHI_CLIENT_S_RUNNING) startBrowse();
}

void AvahiDnsSdBrowser::startBrowse() {
    if (browse_ || !searching_ || !client_ || avahi_client_get_state(client_) != AVAHI_CLIENT_S_RUNNING)
        return;
    browse_ = avahi_service_browser_new(client_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type_.c_str(),
                                        domain_.c_str(), AvahiLookupFlags(0), AvahiCallbacks::browse, this);
    if (!browse_) refused(Refused::browse);
}

void AvahiDnsSdBrowser::stop() {
    searching_ = false;
    retry_->stop();
    if (browse_) {
        avahi_service_browser_free(browse_);
        browse_ = nullptr;
    }
    clearQueues();
    auto gone = std::move(services_);
    services_.clear();
    for (auto& [name, service] : gone)
        service->stop();
}

void AvahiDnsSdBrowser::clearQueues() {
    resolveQueue_.clear();
    watchQueue_.clear();
    openWatches_.clear();
}

void AvahiDnsSdBrowser::dropServices() {
    // The daemon went away: its browse and lookups are void, and so is what they found.
    browse_ = nullptr;
    clearQueues();
    auto gone = std::move(services_);
    services_.clear();
    for (auto& [name, service] : gone) {
        service->stop();
        if (delegate_) delegate_->didRemoveService(service, false);
    }
}

void AvahiDnsSdBrowser::clientStateChanged(AvahiClient* client, int state) {
    if (!client_) client_ = client; // the first report can come from inside avahi_client_new
    switch (state) {
    case AVAHI_CLIENT_S_RUNNING:
        startBrowse();
        break;
    case AVAHI_CLIENT_CONNECTING:
        if (browse_) avahi_service_browser_free(browse_);
        dropServices();
        break;
    case AVAHI_CLIENT_FAILURE: {
        if (browse_) avahi_service_browser_free(browse_);
        dropServices();
        // The bus itself is gone: start over with a new client a little later.
        reconnectLater();
        break;
    }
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
    service->stop();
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
    if (!client_ || retry_->isActive()) return;
    while (openResolvers_ < kMaxResolving && !resolveQueue_.empty()) {
        auto service = resolveQueue_.front().service.lock();
        const Key instance = resolveQueue_.front().instance;
        if (!service) {
            resolveQueue_.pop_front();
            continue;
        }
        const auto opened = service->openResolver(instance);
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
