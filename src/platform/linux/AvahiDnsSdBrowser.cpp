#include "platform/linux/AvahiDnsSdBrowser.h"

#include "platform/UnifiedLog.h"
#include "platform/linux/AvahiQtPoll.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>

#include <QTimer>

#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>

namespace lumivane {

namespace {

std::string withoutTrailingDot(std::string text) {
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

std::vector<uint8_t> socketAddress(const AvahiAddress& address, uint16_t port, AvahiIfIndex interface) {
    std::vector<uint8_t> out;
    if (address.proto == AVAHI_PROTO_INET) {
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_port = htons(port);
        std::memcpy(&in.sin_addr, &address.data.ipv4.address, sizeof in.sin_addr);
        out.assign(reinterpret_cast<uint8_t*>(&in), reinterpret_cast<uint8_t*>(&in) + sizeof in);
    } else if (address.proto == AVAHI_PROTO_INET6) {
        sockaddr_in6 in6{};
        in6.sin6_family = AF_INET6;
        in6.sin6_port = htons(port);
        std::memcpy(&in6.sin6_addr, address.data.ipv6.address, sizeof in6.sin6_addr);
        // A link-local address is only reachable through the interface it was seen on.
        if (IN6_IS_ADDR_LINKLOCAL(&in6.sin6_addr) && interface > 0)
            in6.sin6_scope_id = static_cast<uint32_t>(interface);
        out.assign(reinterpret_cast<uint8_t*>(&in6), reinterpret_cast<uint8_t*>(&in6) + sizeof in6);
    }
    return out;
}

std::vector<uint8_t> txtBytes(AvahiStringList* txt) {
    std::vector<uint8_t> out(65536);
    out.resize(avahi_string_list_serialize(txt, out.data(), out.size()));
    return out;
}

} // namespace

// The services of one browse. Each instance (interface, protocol) has its own resolver while the
// service is being resolved or monitored.
class AvahiDnsSdBrowser::Service final : public BrowsedService, public std::enable_shared_from_this<Service> {
public:
    Service(AvahiDnsSdBrowser& owner, std::string name) : owner_(&owner), name_(std::move(name)) {}
    ~Service() override {
        stop();
        // The last reference may go inside one of these timers' own signals.
        if (timer_) timer_.release()->deleteLater();
        if (settle_) settle_.release()->deleteLater();
    }

    std::string name() const override { return name_; }
    std::optional<std::string> hostName() const override { return hostName_; }
    std::vector<std::vector<uint8_t>> addresses() const override {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& [key, instance] : instances_)
            if (!instance.address.empty()) out.push_back(instance.address);
        return out;
    }
    std::optional<std::vector<uint8_t>> txtRecordData() const override { return txt_; }

    void resolve(std::chrono::milliseconds timeout) override {
        if (!owner_) return;
        resolving_ = true;
        if (!timer_) {
            timer_ = std::make_unique<QTimer>();
            timer_->setSingleShot(true);
            QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), [this] { resolveTimedOut(); });
        }
        timer_->start(static_cast<int>(timeout.count()));
        openResolvers();
    }
    void startMonitoring() override {
        if (!owner_) return;
        monitoring_ = true;
        openResolvers();
    }
    void stopMonitoring() override {
        monitoring_ = false;
        if (!resolving_) closeResolvers();
    }
    void stop() override {
        resolving_ = monitoring_ = false;
        if (timer_) timer_->stop();
        if (settle_) settle_->stop();
        closeResolvers();
        owner_ = nullptr;
    }

    void addInstance(int interface, int protocol) {
        instances_.try_emplace({interface, protocol});
        if (resolving_ || monitoring_) openResolvers();
    }
    // Whether instances remain.
    bool removeInstance(int interface, int protocol) {
        auto it = instances_.find({interface, protocol});
        if (it != instances_.end()) {
            if (it->second.resolver) avahi_service_resolver_free(it->second.resolver);
            instances_.erase(it);
        }
        return !instances_.empty();
    }

    void resolved(AvahiServiceResolver* resolver, const char* host, const AvahiAddress* address,
                  uint16_t port, AvahiStringList* txt) {
        Instance* instance = find(resolver);
        if (!instance || !owner_) return;
        auto socket = address ? socketAddress(*address, port, instance->interface) : std::vector<uint8_t>{};
        const bool newAddress = !socket.empty() && socket != instance->address;
        instance->address = std::move(socket);
        instance->answered = true;
        if (host && *host) hostName_ = std::string(host) + ".";
        auto data = txtBytes(txt);
        const bool txtChanged = txt_ != data;
        txt_ = data;
        if (resolving_) {
            // Instances answer one by one; give the others a moment so the first report carries
            // the addresses of every interface and protocol.
            if (allAnswered()) return finishResolving();
            if (!settle_) {
                settle_ = std::make_unique<QTimer>();
                settle_->setSingleShot(true);
                QObject::connect(settle_.get(), &QTimer::timeout, settle_.get(),
                                 [this] { finishResolving(); });
            }
            if (!settle_->isActive()) settle_->start(static_cast<int>(kSettle.count()));
        } else if (monitoring_ && (txtChanged || newAddress)) {
            // Addresses learnt later come with the TXT data, so a listed record gains them.
            auto self = shared_from_this();
            if (owner_->delegate_) owner_->delegate_->didUpdateTXTRecordData(self, data);
        }
    }

    void failed(AvahiServiceResolver* resolver) {
        // This instance did not answer; others may. The time-out speaks for the service.
        if (Instance* instance = find(resolver)) {
            avahi_service_resolver_free(resolver);
            instance->resolver = nullptr;
            instance->answered = true;
        }
        if (resolving_ && txt_ && allAnswered()) finishResolving();
    }

private:
    struct Instance {
        int interface = AVAHI_IF_UNSPEC;
        int protocol = AVAHI_PROTO_UNSPEC;
        AvahiServiceResolver* resolver = nullptr;
        std::vector<uint8_t> address;
        bool answered = false;
    };

    static constexpr std::chrono::milliseconds kSettle{500};

    bool allAnswered() const {
        return std::all_of(instances_.begin(), instances_.end(),
                           [](const auto& entry) { return entry.second.answered; });
    }

    void finishResolving() {
        if (!resolving_ || !owner_) return;
        resolving_ = false;
        if (timer_) timer_->stop();
        if (settle_) settle_->stop();
        if (!monitoring_) closeResolvers();
        if (owner_->delegate_) owner_->delegate_->didResolveAddress(shared_from_this());
    }

    Instance* find(AvahiServiceResolver* resolver) {
        for (auto& [key, instance] : instances_)
            if (instance.resolver == resolver) return &instance;
        return nullptr;
    }

    void openResolvers();
    void closeResolvers() {
        for (auto& [key, instance] : instances_)
            if (instance.resolver) {
                avahi_service_resolver_free(instance.resolver);
                instance.resolver = nullptr;
            }
    }

    void resolveTimedOut() {
        if (!resolving_ || !owner_) return;
        if (txt_) return finishResolving(); // some instance answered
        resolving_ = false;
        if (!monitoring_) closeResolvers();
        if (owner_->delegate_) owner_->delegate_->didNotResolve(shared_from_this());
    }

    AvahiDnsSdBrowser* owner_;
    std::string name_;
    std::map<std::pair<int, int>, Instance> instances_;
    std::optional<std::string> hostName_;
    std::optional<std::vector<uint8_t>> txt_;
    bool resolving_ = false;
    bool monitoring_ = false;
    std::unique_ptr<QTimer> timer_;
    std::unique_ptr<QTimer> settle_;
};

// Avahi's C callbacks, with the exact types its headers give.
struct AvahiCallbacks {
    static void client(AvahiClient* client, AvahiClientState state, void* self) {
        static_cast<AvahiDnsSdBrowser*>(self)->clientStateChanged(client, state);
    }
    static void browse(::AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
                       AvahiBrowserEvent event, const char* name, const char*, const char*,
                       AvahiLookupResultFlags, void* self) {
        static_cast<AvahiDnsSdBrowser*>(self)->browseEvent(interface, protocol, event, name);
    }
    static void resolve(AvahiServiceResolver* resolver, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                        const char*, const char*, const char*, const char* host, const AvahiAddress* address,
                        uint16_t port, AvahiStringList* txt, AvahiLookupResultFlags, void* service) {
        auto* target = static_cast<AvahiDnsSdBrowser::Service*>(service);
        if (event == AVAHI_RESOLVER_FOUND)
            target->resolved(resolver, host, address, port, txt);
        else
            target->failed(resolver);
    }
};

void AvahiDnsSdBrowser::Service::openResolvers() {
    if (!owner_ || !owner_->client_) return;
    for (auto& [key, instance] : instances_) {
        if (instance.resolver) continue;
        instance.interface = key.first;
        instance.protocol = key.second;
        // Each instance resolves the address of its own protocol, so both families are learnt.
        instance.resolver = avahi_service_resolver_new(
            owner_->client_, key.first, key.second, name_.c_str(), owner_->type_.c_str(),
            owner_->domain_.c_str(), key.second, AvahiLookupFlags(0), AvahiCallbacks::resolve, this);
    }
}

AvahiDnsSdBrowser::AvahiDnsSdBrowser() : poll_(std::make_unique<AvahiQtPoll>()) {}

AvahiDnsSdBrowser::~AvahiDnsSdBrowser() {
    delegate_ = nullptr;
    stop();
    if (client_) avahi_client_free(client_);
}

void AvahiDnsSdBrowser::connect() {
    if (client_) return;
    int error = 0;
    // Without the daemon the client waits for it rather than failing.
    client_ = avahi_client_new(poll_->api(), AVAHI_CLIENT_NO_FAIL, AvahiCallbacks::client, this, &error);
    if (!client_ && !reportedUnavailable_) {
        reportedUnavailable_ = true;
        logPlain(std::string("Lumivane: DNS-SD browsing unavailable: ") + avahi_strerror(error));
    }
}

void AvahiDnsSdBrowser::searchForServices(const std::string& type, const std::string& domain) {
    stop();
    type_ = withoutTrailingDot(type);
    domain_ = withoutTrailingDot(domain);
    searching_ = true;
    connect();
    if (client_ && avahi_client_get_state(client_) == AVAHI_CLIENT_S_RUNNING) startBrowse();
}

void AvahiDnsSdBrowser::startBrowse() {
    if (browse_ || !searching_ || !client_) return;
    browse_ = avahi_service_browser_new(client_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type_.c_str(),
                                        domain_.c_str(), AvahiLookupFlags(0), AvahiCallbacks::browse, this);
}

void AvahiDnsSdBrowser::stop() {
    searching_ = false;
    if (browse_) {
        avahi_service_browser_free(browse_);
        browse_ = nullptr;
    }
    for (auto& [name, service] : services_)
        service->stop();
    services_.clear();
}

void AvahiDnsSdBrowser::dropServices() {
    // The daemon went away: its browse and resolvers are void, and so is what they found.
    browse_ = nullptr;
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
        QTimer::singleShot(5000, [this, alive = std::weak_ptr<bool>(alive_)] {
            if (alive.expired()) return;
            if (client_) avahi_client_free(client_);
            client_ = nullptr;
            if (searching_) searchForServices(type_, domain_);
        });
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

} // namespace lumivane
