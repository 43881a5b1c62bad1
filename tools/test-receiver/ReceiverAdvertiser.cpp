#include "ReceiverAdvertiser.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>
#include <avahi-common/timeval.h>

#include <algorithm>

namespace lumivane::testreceiver {

std::string uuidText(const std::string& hex) {
    if (hex.size() != 32) return {};
    std::string out;
    for (size_t i = 0; i < hex.size(); ++i) {
        char c = hex[i];
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return {};
        if (i == 8 || i == 12 || i == 16 || i == 20) out += '-';
        out += c;
    }
    return out;
}

TXTEntries advertisedTXT(const TestReceiverOptions& options, const std::string& identifierHex) {
    TXTEntries entries{
        {"name", options.deviceName},
        {"receiverID", uuidText(identifierHex)},
        {"panelWidth", std::to_string(options.profile.panelWidth)},
        {"panelHeight", std::to_string(options.profile.panelHeight)},
        {"version", "test-receiver"},
        {"supportsHEVCDecode", options.profile.supportsHEVCDecode.value_or(false) ? "1" : "0"},
    };
    for (const auto& [key, value] : options.advertisedTXT) {
        auto same = std::find_if(entries.begin(), entries.end(),
                                 [&](const auto& entry) { return entry.first == key; });
        if (same != entries.end())
            same->second = value;
        else
            entries.emplace_back(key, value);
    }
    return entries;
}

namespace {
// Between a client that failed and the next: a holder of the daemon's name that errs at once is not
// asked in a loop.
constexpr unsigned kRetryMs = 1000;

AvahiStringList* stringList(const TXTEntries& entries) {
    AvahiStringList* list = nullptr;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        list = avahi_string_list_add_pair(list, it->first.c_str(), it->second.c_str());
    return list;
}
} // namespace

struct AdvertiserCallbacks {
    static void client(AvahiClient* client, AvahiClientState state, void* self) {
        static_cast<ReceiverAdvertiser*>(self)->clientState(client, state);
    }
    static void group(AvahiEntryGroup* group, AvahiEntryGroupState state, void* self) {
        static_cast<ReceiverAdvertiser*>(self)->groupState(group, state);
    }
    static void retry(AvahiTimeout*, void* self) { static_cast<ReceiverAdvertiser*>(self)->retry(); }
};

ReceiverAdvertiser::~ReceiverAdvertiser() {
    stop();
}

bool ReceiverAdvertiser::start(const std::string& serviceName, uint16_t port, TXTEntries txt,
                               std::string* error) {
    stop();
    name_ = serviceName;
    port_ = port;
    txt_ = std::move(txt);
    triedOnce_ = false;
    setState(0);
    {
        std::lock_guard lock(mutex_);
        first_ = FirstClient::pending;
        firstError_.clear();
    }
    poll_ = avahi_threaded_poll_new();
    if (!poll_) {
        if (error) *error = "cannot make the Avahi thread";
        return false;
    }
    // The first client too is made on the Avahi thread: a process holding the daemon's name that
    // does not answer keeps it waiting, and the caller has its own signals to take.
    const AvahiPoll* api = avahi_threaded_poll_get(poll_);
    timeval now{};
    avahi_elapse_time(&now, 0, 0);
    retry_ = api->timeout_new(api, &now, AdvertiserCallbacks::retry, this);
    if (!retry_ || avahi_threaded_poll_start(poll_) < 0) {
        if (error) *error = "cannot start the Avahi thread";
        stop();
        return false;
    }
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kFirstAnswerWait, [&] { return first_ != FirstClient::pending; });
    if (first_ == FirstClient::failed) {
        if (error) *error = firstError_;
        lock.unlock();
        stop();
        return false;
    }
    if (first_ == FirstClient::pending) {
        first_ = FirstClient::notAwaited;
        if (tell_) tell_(News::waitingForDaemon);
    }
    return true;
}

void ReceiverAdvertiser::clientState(AvahiClient* client, int state) {
    if (!client_) client_ = client; // the first report comes from inside avahi_client_new
    switch (state) {
    case AVAHI_CLIENT_S_RUNNING:
        publish(); // again, after the daemon came back or renamed the host
        break;
    case AVAHI_CLIENT_S_COLLISION:
    case AVAHI_CLIENT_S_REGISTERING:
        // The host is renamed: the service is withdrawn until the daemon runs again.
        if (group_) avahi_entry_group_reset(group_);
        setState(0);
        break;
    case AVAHI_CLIENT_CONNECTING:
        // The daemon went away, and the group with it; a new one is published when it is back.
        if (group_) avahi_entry_group_free(group_);
        group_ = nullptr;
        setState(0);
        break;
    case AVAHI_CLIENT_FAILURE:
        // The daemon went away, or the process holding its name did not answer: the service is
        // withdrawn until a daemon answers a new client. The group goes with this client.
        group_ = nullptr;
        setState(0);
        retryLater();
        break;
    default:
        break;
    }
}

void ReceiverAdvertiser::retryLater() {
    const AvahiPoll* api = avahi_threaded_poll_get(poll_);
    timeval when{};
    avahi_elapse_time(&when, kRetryMs, 0);
    if (retry_)
        api->timeout_update(retry_, &when);
    else
        retry_ = api->timeout_new(api, &when, AdvertiserCallbacks::retry, this);
}

void ReceiverAdvertiser::retry() {
    if (client_) avahi_client_free(client_);
    client_ = nullptr;
    group_ = nullptr; // went with its client
    // The first client fails when no daemon is there, which start() says if it still waits. After
    // that, with no daemon on the bus, the client waits for one and publishes once it runs. One
    // holding the name that does not answer fails it still, once D-Bus gives up or the holder goes.
    const bool first = !triedOnce_;
    triedOnce_ = true;
    int code = 0;
    client_ =
        avahi_client_new(avahi_threaded_poll_get(poll_), first ? AvahiClientFlags(0) : AVAHI_CLIENT_NO_FAIL,
                         AdvertiserCallbacks::client, this, &code);
    if (!client_) group_ = nullptr; // a failing client frees what its first reports made
    if (first) {
        bool told = false;
        {
            std::lock_guard lock(mutex_);
            if (first_ == FirstClient::pending) {
                first_ = client_ ? FirstClient::made : FirstClient::failed;
                if (!client_) firstError_ = std::string("no Avahi daemon: ") + avahi_strerror(code);
                told = true;
            }
        }
        if (told) changed_.notify_all();
        if (told && !client_) return; // start() stops this thread
    }
    if (!client_) retryLater();
}

void ReceiverAdvertiser::publish() {
    if (!client_) return;
    if (!group_) group_ = avahi_entry_group_new(client_, AdvertiserCallbacks::group, this);
    if (!group_) return setState(-1);
    if (!avahi_entry_group_is_empty(group_)) return;
    AvahiStringList* txt = stringList(txt_);
    const int result = avahi_entry_group_add_service_strlst(group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                            AvahiPublishFlags(0), name_.c_str(), kServiceType,
                                                            nullptr, nullptr, port_, txt);
    avahi_string_list_free(txt);
    if (result == AVAHI_ERR_COLLISION) {
        char* alternative = avahi_alternative_service_name(name_.c_str());
        {
            std::lock_guard lock(mutex_);
            name_ = alternative;
        }
        avahi_free(alternative);
        return publish();
    }
    if (result < 0 || avahi_entry_group_commit(group_) < 0) setState(-1);
}

void ReceiverAdvertiser::groupState(AvahiEntryGroup* group, int state) {
    if (state == AVAHI_ENTRY_GROUP_ESTABLISHED) setState(1);
    if (state == AVAHI_ENTRY_GROUP_FAILURE) setState(-1);
    if (state == AVAHI_ENTRY_GROUP_COLLISION) {
        char* alternative = avahi_alternative_service_name(name_.c_str());
        {
            std::lock_guard lock(mutex_);
            name_ = alternative;
        }
        avahi_free(alternative);
        avahi_entry_group_reset(group);
        publish();
    }
}

bool ReceiverAdvertiser::updateTXT(TXTEntries txt) {
    if (!poll_) return false;
    avahi_threaded_poll_lock(poll_);
    txt_ = std::move(txt);
    bool ok = false;
    if (group_) {
        AvahiStringList* list = stringList(txt_);
        ok = avahi_entry_group_update_service_txt_strlst(group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                         AvahiPublishFlags(0), name_.c_str(), kServiceType,
                                                         nullptr, list) == 0;
        avahi_string_list_free(list);
    }
    avahi_threaded_poll_unlock(poll_);
    return ok;
}

void ReceiverAdvertiser::stop() {
    if (stopper_.joinable()) stopper_.join();
    release();
}

bool ReceiverAdvertiser::stopWithin(std::chrono::milliseconds bound) {
    if (!stopper_.joinable()) {
        if (!poll_) return true;
        {
            std::lock_guard lock(mutex_);
            released_ = false;
        }
        // The poll's lock, which the stop takes, is held by the Avahi thread for as long as a call
        // in it waits: only a thread of its own can wait for that and not be held with it.
        stopper_ = std::thread([this] {
            release();
            {
                std::lock_guard lock(mutex_);
                released_ = true;
            }
            changed_.notify_all();
        });
    }
    {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, bound, [&] { return released_; })) return false;
    }
    stopper_.join();
    return true;
}

void ReceiverAdvertiser::release() {
    if (!poll_) return;
    avahi_threaded_poll_stop(poll_);
    // Freeing the client frees its entry group, which withdraws the service (goodbye packets).
    if (client_) avahi_client_free(client_);
    avahi_threaded_poll_free(poll_); // with its timeouts
    client_ = nullptr;
    group_ = nullptr;
    retry_ = nullptr;
    poll_ = nullptr;
}

void ReceiverAdvertiser::setState(int state) {
    {
        std::lock_guard lock(mutex_);
        if (state == 1 && state_ != 1 && tell_) tell_(News::advertised);
        state_ = state;
    }
    changed_.notify_all();
}

bool ReceiverAdvertiser::waitEstablished(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return state_ != 0; });
    return state_ == 1;
}

std::string ReceiverAdvertiser::serviceName() const {
    std::lock_guard lock(mutex_);
    return name_;
}

} // namespace lumivane::testreceiver
