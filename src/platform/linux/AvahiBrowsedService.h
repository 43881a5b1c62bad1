#pragma once
#include "platform/linux/AvahiDnsSdBrowser.h"

#include <avahi-client/lookup.h>

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

class QTimer;

namespace lumivane {

// Avahi's C callbacks, with the exact types its headers give.
struct AvahiCallbacks {
    static void client(AvahiClient* client, AvahiClientState state, void* browser);
    static void browse(::AvahiServiceBrowser* from, AvahiIfIndex interface, AvahiProtocol protocol,
                       AvahiBrowserEvent event, const char* name, const char*, const char*,
                       AvahiLookupResultFlags, void* browser);
    static void resolve(AvahiServiceResolver* resolver, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                        const char*, const char*, const char*, const char* host, const AvahiAddress* address,
                        uint16_t port, AvahiStringList* txt, AvahiLookupResultFlags, void* service);
    static void record(AvahiRecordBrowser* from, AvahiIfIndex, AvahiProtocol, AvahiBrowserEvent event,
                       const char*, uint16_t, uint16_t, const void* rdata, size_t size,
                       AvahiLookupResultFlags, void* service);
};

// One service of a browse: its instances (interface, protocol), what their resolutions gave, and
// the watch of its TXT record while monitored. Resolvers and the watch are opened through the
// browser's queues, which keep the daemon's per-client quota in mind.
class AvahiDnsSdBrowser::Service final : public BrowsedService, public std::enable_shared_from_this<Service> {
public:
    enum class Open { opened, unwanted, refused };

    Service(AvahiDnsSdBrowser& owner, std::string name);
    ~Service() override;

    std::string name() const override { return name_; }
    std::optional<std::string> hostName() const override { return hostName_; }
    std::vector<std::vector<uint8_t>> addresses() const override;
    std::optional<std::vector<uint8_t>> txtRecordData() const override { return txt_; }

    void resolve(std::chrono::milliseconds timeout) override;
    void startMonitoring() override;
    void stopMonitoring() override;
    void stop() override;

    // The browser's side.
    void addInstance(int interface, int protocol);
    // Whether instances remain.
    bool removeInstance(int interface, int protocol);
    Open openResolver(Key key);
    Open openWatch();
    // Gives the watch's room back to a resolution; the service stays monitored.
    void closeWatch();
    bool wantsWatch() const { return owner_ && monitoring_ && !watch_; }
    bool hasWatch() const { return watch_ != nullptr; }
    bool watches(const AvahiRecordBrowser* watch) const { return watch && watch == watch_; }

    // Avahi's reports.
    void resolved(AvahiServiceResolver* resolver, const char* host, const AvahiAddress* address,
                  uint16_t port, AvahiStringList* txt);
    void failed(AvahiServiceResolver* resolver);
    void txtRecordSeen(Key instance, const void* rdata, size_t size);
    void txtRecordGone(Key instance, const void* rdata, size_t size);
    void watchFailed();

private:
    using SteadyClock = std::chrono::steady_clock;
    enum class State { idle, queued, open, done };
    struct Instance {
        State state = State::idle;
        AvahiServiceResolver* resolver = nullptr;
        SteadyClock::time_point deadline;
        std::vector<uint8_t> address;
    };

    static constexpr std::chrono::milliseconds kSettle{500};
    static constexpr std::chrono::milliseconds kDefaultTimeout{5000};
    static constexpr size_t kMaxSeen = 64;

    void queue(Key key, Instance& instance);
    Instance* find(AvahiServiceResolver* resolver);
    void free(Instance& instance);
    void closeAll();
    bool anyPending() const;
    void armDeadline();
    void deadlinePassed();
    void settle();
    void finishResolving();
    void notResolved();
    void reportUpdate(bool changed);
    // Whether the watch sees this TXT record on some instance now.
    bool sees(const std::vector<uint8_t>& data) const;
    void takeTxt(std::vector<uint8_t> data);

    AvahiDnsSdBrowser* owner_;
    std::string name_;
    std::map<Key, Instance> instances_;
    std::optional<std::string> hostName_;
    std::optional<std::vector<uint8_t>> txt_;
    std::chrono::milliseconds timeout_ = kDefaultTimeout;
    bool resolving_ = false;
    bool resolveAsked_ = false; // instances that appear later are resolved too
    bool monitoring_ = false;
    AvahiRecordBrowser* watch_ = nullptr;
    // The TXT records the watch sees now, each with its instance, in the order they came.
    std::vector<std::pair<Key, std::vector<uint8_t>>> seen_;
    std::unique_ptr<QTimer> deadline_;
    std::unique_ptr<QTimer> settle_;
};

} // namespace lumivane
