#include "platform/linux/AvahiBrowsedService.h"

#include <avahi-common/defs.h>
#include <avahi-common/domain.h>
#include <avahi-common/strlst.h>

#include <QTimer>

#include <netinet/in.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace lumivane {

namespace {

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

std::optional<std::vector<uint8_t>> txtBytes(const void* rdata, size_t size) {
    AvahiStringList* list = nullptr;
    if (!rdata || avahi_string_list_parse(rdata, size, &list) < 0) return std::nullopt;
    // Parsing gives the entries last first; a repeated key keeps its first value only in their
    // order, the order a resolver's answer has.
    list = avahi_string_list_reverse(list);
    auto data = txtBytes(list);
    avahi_string_list_free(list);
    return data;
}

std::unique_ptr<QTimer> singleShotTimer(std::function<void()> fire) {
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), std::move(fire));
    return timer;
}

} // namespace

void AvahiCallbacks::resolve(AvahiServiceResolver* resolver, AvahiIfIndex, AvahiProtocol,
                             AvahiResolverEvent event, const char*, const char*, const char*,
                             const char* host, const AvahiAddress* address, uint16_t port,
                             AvahiStringList* txt, AvahiLookupResultFlags, void* service) {
    auto* target = static_cast<AvahiDnsSdBrowser::Service*>(service);
    if (event == AVAHI_RESOLVER_FOUND)
        target->resolved(resolver, host, address, port, txt);
    else
        target->failed(resolver);
}

void AvahiCallbacks::record(AvahiRecordBrowser* from, AvahiIfIndex interface, AvahiProtocol protocol,
                            AvahiBrowserEvent event, const char*, uint16_t, uint16_t, const void* rdata,
                            size_t size, AvahiLookupResultFlags, void* service) {
    auto* target = static_cast<AvahiDnsSdBrowser::Service*>(service);
    if (!target->watches(from)) return; // a watch forgotten with its quiet client
    if (event == AVAHI_BROWSER_NEW) target->txtRecordSeen({interface, protocol}, rdata, size);
    if (event == AVAHI_BROWSER_REMOVE) target->txtRecordGone({interface, protocol}, rdata, size);
    if (event == AVAHI_BROWSER_FAILURE) target->watchFailed();
}

AvahiDnsSdBrowser::Service::Service(AvahiDnsSdBrowser& owner, std::string name)
    : owner_(&owner), name_(std::move(name)) {}

AvahiDnsSdBrowser::Service::~Service() {
    stop();
    // The last reference may go inside one of these timers' own signals.
    if (deadline_) deadline_.release()->deleteLater();
    if (settle_) settle_.release()->deleteLater();
}

std::vector<std::vector<uint8_t>> AvahiDnsSdBrowser::Service::addresses() const {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& [key, instance] : instances_)
        if (!instance.address.empty()) out.push_back(instance.address);
    return out;
}

void AvahiDnsSdBrowser::Service::resolve(std::chrono::milliseconds timeout) {
    if (!owner_) return;
    timeout_ = timeout;
    resolving_ = true;
    resolveAsked_ = true;
    for (auto& [key, instance] : instances_)
        if (instance.state == State::idle || instance.state == State::done) queue(key, instance);
}

void AvahiDnsSdBrowser::Service::startMonitoring() {
    if (!owner_) return;
    monitoring_ = true;
    if (!watch_) owner_->queueWatch(shared_from_this());
}

void AvahiDnsSdBrowser::Service::stopMonitoring() {
    monitoring_ = false;
    closeWatch();
}

void AvahiDnsSdBrowser::Service::stop() {
    resolving_ = monitoring_ = false;
    if (deadline_) deadline_->stop();
    if (settle_) settle_->stop();
    closeAll();
    closeWatch();
    owner_ = nullptr;
}

void AvahiDnsSdBrowser::Service::addInstance(int interface, int protocol) {
    auto [it, isNew] = instances_.try_emplace({interface, protocol});
    // The browser naming the service again on another interface or protocol: that instance is
    // resolved too, so a listed receiver learns its address and any newer TXT data.
    if (isNew && resolveAsked_) queue(it->first, it->second);
}

bool AvahiDnsSdBrowser::Service::removeInstance(int interface, int protocol) {
    auto it = instances_.find({interface, protocol});
    if (it == instances_.end()) return !instances_.empty();
    free(it->second);
    instances_.erase(it);
    if (resolving_ && !instances_.empty() && !anyPending()) {
        if (txt_)
            finishResolving();
        else
            notResolved();
    }
    return !instances_.empty();
}

void AvahiDnsSdBrowser::Service::queue(Key key, Instance& instance) {
    instance.state = State::queued;
    owner_->queueResolve(shared_from_this(), key);
}

AvahiDnsSdBrowser::Service::Open AvahiDnsSdBrowser::Service::openResolver(Key key) {
    if (!owner_ || !owner_->mayAsk()) return Open::unwanted;
    auto it = instances_.find(key);
    if (it == instances_.end() || it->second.state != State::queued) return Open::unwanted;
    // Each instance resolves the address of its own protocol, so both families are learnt.
    AvahiDnsSdBrowser& owner = *owner_;
    AvahiServiceResolver* resolver = owner.ask([&] {
        return avahi_service_resolver_new(owner.client_, key.first, key.second, name_.c_str(),
                                          owner.type_.c_str(), owner.domain_.c_str(), key.second,
                                          AvahiLookupFlags(0), AvahiCallbacks::resolve, this);
    });
    if (!resolver) return Open::refused;
    it->second.state = State::open;
    it->second.resolver = resolver;
    it->second.deadline = SteadyClock::now() + timeout_;
    armDeadline();
    return Open::opened;
}

AvahiDnsSdBrowser::Service::Open AvahiDnsSdBrowser::Service::openWatch() {
    if (!wantsWatch() || !owner_->mayAsk()) return Open::unwanted;
    char full[AVAHI_DOMAIN_NAME_MAX];
    if (avahi_service_name_join(full, sizeof full, name_.c_str(), owner_->type_.c_str(),
                                owner_->domain_.c_str()) < 0)
        return Open::unwanted;
    AvahiDnsSdBrowser& owner = *owner_;
    watch_ = owner.ask([&] {
        return avahi_record_browser_new(owner.client_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, full,
                                        AVAHI_DNS_CLASS_IN, AVAHI_DNS_TYPE_TXT, AvahiLookupFlags(0),
                                        AvahiCallbacks::record, this);
    });
    return watch_ ? Open::opened : Open::refused;
}

void AvahiDnsSdBrowser::Service::closeWatch() {
    seen_.clear();
    if (!watch_) return;
    auto* watch = std::exchange(watch_, nullptr);
    // A quiet client's lookups are forgotten, not freed: they go with the client. A stopped
    // service has no owner, and opens nothing: its watch went with stop().
    if (owner_ && owner_->mayAsk()) owner_->ask([watch] { return avahi_record_browser_free(watch); });
}

AvahiDnsSdBrowser::Service::Instance* AvahiDnsSdBrowser::Service::find(AvahiServiceResolver* resolver) {
    for (auto& [key, instance] : instances_)
        if (instance.resolver == resolver) return &instance;
    return nullptr;
}

void AvahiDnsSdBrowser::Service::free(Instance& instance) {
    if (instance.resolver && owner_) {
        // A quiet client's resolvers are forgotten, not freed: they go with the client.
        auto* resolver = std::exchange(instance.resolver, nullptr);
        if (owner_->mayAsk()) owner_->ask([resolver] { return avahi_service_resolver_free(resolver); });
        owner_->resolverFreed();
    }
    if (instance.state == State::open) instance.state = State::done;
}

void AvahiDnsSdBrowser::Service::closeAll() {
    for (auto& [key, instance] : instances_) {
        free(instance);
        instance.state = State::idle;
    }
}

bool AvahiDnsSdBrowser::Service::anyPending() const {
    return std::any_of(instances_.begin(), instances_.end(), [](const auto& entry) {
        return entry.second.state == State::queued || entry.second.state == State::open;
    });
}

void AvahiDnsSdBrowser::Service::armDeadline() {
    std::optional<SteadyClock::time_point> earliest;
    for (const auto& [key, instance] : instances_)
        if (instance.state == State::open && (!earliest || instance.deadline < *earliest))
            earliest = instance.deadline;
    if (!earliest) {
        if (deadline_) deadline_->stop();
        return;
    }
    if (!deadline_) deadline_ = singleShotTimer([this] { deadlinePassed(); });
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*earliest - SteadyClock::now());
    deadline_->start(static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, wait.count())));
}

void AvahiDnsSdBrowser::Service::deadlinePassed() {
    if (!owner_) return;
    const auto now = SteadyClock::now();
    // An instance that does not answer in time gives its resolver back; the others may answer.
    for (auto& [key, instance] : instances_)
        if (instance.state == State::open && instance.deadline <= now) free(instance);
    armDeadline();
    if (resolving_ && !anyPending()) {
        if (txt_)
            finishResolving();
        else
            notResolved();
    }
}

void AvahiDnsSdBrowser::Service::resolved(AvahiServiceResolver* resolver, const char* host,
                                          const AvahiAddress* address, uint16_t port, AvahiStringList* txt) {
    Instance* instance = find(resolver);
    if (!instance || !owner_) return;
    free(*instance); // one answer is all this resolver is for
    armDeadline();
    int interface = AVAHI_IF_UNSPEC;
    for (const auto& [key, candidate] : instances_)
        if (&candidate == instance) interface = key.first;
    auto socket = address ? socketAddress(*address, port, interface) : std::vector<uint8_t>{};
    const bool newAddress = !socket.empty() && socket != instance->address;
    if (!socket.empty()) instance->address = std::move(socket);
    if (host && *host) hostName_ = std::string(host) + ".";
    auto data = txtBytes(txt);
    const bool txtChanged = txt_ != data;
    txt_ = std::move(data);
    if (resolving_) {
        // Instances answer one by one; give the others a moment so the first report carries the
        // addresses of every interface and protocol.
        if (!anyPending()) return finishResolving();
        settle();
    } else {
        reportUpdate(txtChanged || newAddress);
    }
}

void AvahiDnsSdBrowser::Service::failed(AvahiServiceResolver* resolver) {
    // This instance did not answer; others may.
    Instance* instance = find(resolver);
    if (!instance || !owner_) return;
    free(*instance);
    armDeadline();
    if (resolving_ && !anyPending()) {
        if (txt_)
            finishResolving();
        else
            notResolved();
    }
}

void AvahiDnsSdBrowser::Service::txtRecordSeen(Key instance, const void* rdata, size_t size) {
    auto data = txtBytes(rdata, size);
    if (!owner_ || !data) return;
    // Bounded: records that never leave (a sender that does not flush its old ones) fall out first.
    if (seen_.size() >= kMaxSeen) seen_.erase(seen_.begin());
    seen_.emplace_back(instance, *data);
    takeTxt(std::move(*data));
}

void AvahiDnsSdBrowser::Service::txtRecordGone(Key instance, const void* rdata, size_t size) {
    auto data = txtBytes(rdata, size);
    if (!owner_ || !data) return;
    auto gone = std::find(seen_.begin(), seen_.end(), std::make_pair(instance, *data));
    if (gone != seen_.end()) seen_.erase(gone);
    // A watch opened while a change settled is told of the old record after the new one (the
    // cache keeps both for a second); its removal says which one stays.
    if (!seen_.empty() && txt_ && !sees(*txt_)) takeTxt(seen_.back().second);
}

bool AvahiDnsSdBrowser::Service::sees(const std::vector<uint8_t>& data) const {
    return std::any_of(seen_.begin(), seen_.end(), [&](const auto& record) { return record.second == data; });
}

void AvahiDnsSdBrowser::Service::takeTxt(std::vector<uint8_t> data) {
    if (txt_ == data) return; // the same record seen on another interface or protocol
    txt_ = std::move(data);
    if (!resolving_) reportUpdate(true); // a resolution under way reports it itself
}

void AvahiDnsSdBrowser::Service::watchFailed() {
    closeWatch();
    if (!wantsWatch()) return;
    owner_->queueWatch(shared_from_this());
    owner_->refused(Refused::watch);
}

void AvahiDnsSdBrowser::Service::settle() {
    if (!settle_) settle_ = singleShotTimer([this] { finishResolving(); });
    if (!settle_->isActive()) settle_->start(static_cast<int>(kSettle.count()));
}

void AvahiDnsSdBrowser::Service::finishResolving() {
    if (!resolving_ || !owner_) return;
    resolving_ = false;
    if (settle_) settle_->stop();
    // Instances still on their way report later, as updates.
    if (owner_->delegate_) owner_->delegate_->didResolveAddress(shared_from_this());
}

void AvahiDnsSdBrowser::Service::notResolved() {
    if (!resolving_ || !owner_) return;
    resolving_ = false;
    if (settle_) settle_->stop();
    if (owner_->delegate_) owner_->delegate_->didNotResolve(shared_from_this());
}

void AvahiDnsSdBrowser::Service::reportUpdate(bool changed) {
    if (changed && txt_ && owner_ && owner_->delegate_)
        owner_->delegate_->didUpdateTXTRecordData(shared_from_this(), *txt_);
}

} // namespace lumivane
