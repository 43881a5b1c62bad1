#pragma once
#include "TestReceiverOptions.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct AvahiClient;
struct AvahiEntryGroup;
struct AvahiThreadedPoll;
struct AvahiTimeout;

namespace lumivane::testreceiver {

using TXTEntries = std::vector<std::pair<std::string, std::string>>;

// The TXT record a receiver advertises: its name, identifier as a UUID, the profile's panel and
// decode support, and whatever the options add or override (addresses, "panel", "version", ...).
TXTEntries advertisedTXT(const TestReceiverOptions& options, const std::string& identifierHex);
// 32 hex digits as an upper-case UUID text; empty for anything else.
std::string uuidText(const std::string& identifierHex);

// Advertises the receiver over DNS-SD ("_kestrelgate._tcp" in "local") through the Avahi daemon,
// on an Avahi thread of its own. Once it has started, losing its daemon (a restart, or a process holding
// the daemon's name that does not answer) only withdraws the service: a new client waits for a daemon
// that answers and advertises again, as a receiver does. A name taken by another advertiser is replaced
// by Avahi's alternative ("Name #2"). Only the Avahi thread calls the daemon, so only it waits on one
// that does not answer (D-Bus gives up after 25 s).
class ReceiverAdvertiser {
public:
    static constexpr const char* kServiceType = "_kestrelgate._tcp";
    static constexpr std::chrono::milliseconds kFirstAnswerWait{2000};

    // What a running advertiser has to tell: its daemon has not answered within kFirstAnswerWait,
    // so start() returned while it waits; or the daemon confirmed the service (again, after a
    // restart). Told in that order, with the advertiser's lock held: `tell` must not call it.
    enum class News { waitingForDaemon, advertised };

    ReceiverAdvertiser() = default;
    explicit ReceiverAdvertiser(std::function<void(News)> tell) : tell_(std::move(tell)) {}
    ~ReceiverAdvertiser();
    ReceiverAdvertiser(const ReceiverAdvertiser&) = delete;
    ReceiverAdvertiser& operator=(const ReceiverAdvertiser&) = delete;

    // Connects to the daemon and publishes; false with `error` set when the daemon is not there.
    // A daemon that has not answered within kFirstAnswerWait is waited for on the Avahi thread.
    bool start(const std::string& serviceName, uint16_t port, TXTEntries txt, std::string* error = nullptr);
    // Replaces the TXT record of the published service.
    bool updateTXT(TXTEntries txt);
    // Withdraws the service and ends the Avahi thread. Safe to call twice.
    void stop();
    // The same, waiting no longer than `bound`: false when the Avahi thread is still inside a call
    // the daemon keeps waiting. The stop then goes on by itself and uses this object until it is
    // done: the caller ends the process without destroying it, or destroys it later, which waits.
    bool stopWithin(std::chrono::milliseconds bound);

    // Waits until the daemon confirms the service (again, after a restart); false on failure or
    // time-out.
    bool waitEstablished(std::chrono::milliseconds timeout);
    std::string serviceName() const;

private:
    friend struct AdvertiserCallbacks;
    void clientState(AvahiClient* client, int state);
    void groupState(AvahiEntryGroup* group, int state);
    void publish(); // with the poll lock held or on the Avahi thread
    // On the Avahi thread: a failed client is replaced a little later, never inside its own report,
    // and so is a new one that its daemon did not answer.
    void retryLater();
    void retry();
    void release();
    void setState(int state);

    AvahiThreadedPoll* poll_ = nullptr;
    AvahiClient* client_ = nullptr;
    AvahiEntryGroup* group_ = nullptr;
    AvahiTimeout* retry_ = nullptr;
    uint16_t port_ = 0;
    std::string name_;
    TXTEntries txt_;
    bool triedOnce_ = false; // the Avahi thread's, once started

    enum class FirstClient { pending, made, failed, notAwaited };

    const std::function<void(News)> tell_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int state_ = 0; // 0 pending, 1 established, -1 failed
    FirstClient first_ = FirstClient::pending;
    std::string firstError_;
    std::thread stopper_; // a stop that outlived its bound
    bool released_ = false;
};

} // namespace lumivane::testreceiver
