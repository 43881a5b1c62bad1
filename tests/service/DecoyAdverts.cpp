#include "DecoyAdverts.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>

namespace lumivane::servicetest {

struct DecoyCallbacks {
    static void client(AvahiClient* client, AvahiClientState state, void* self) {
        static_cast<DecoyAdverts*>(self)->clientState(client, state);
    }
    static void group(AvahiEntryGroup*, AvahiEntryGroupState state, void* self) {
        static_cast<DecoyAdverts*>(self)->groupState(state);
    }
};

DecoyAdverts::~DecoyAdverts() {
    if (!poll_) return;
    avahi_threaded_poll_stop(poll_);
    if (client_) avahi_client_free(client_);
    avahi_threaded_poll_free(poll_);
}

bool DecoyAdverts::publish(int count, std::chrono::milliseconds timeout, std::string& error) {
    count_ = count;
    poll_ = avahi_threaded_poll_new();
    if (!poll_) {
        error = "cannot make the Avahi thread";
        return false;
    }
    int code = 0;
    client_ = avahi_client_new(avahi_threaded_poll_get(poll_), AvahiClientFlags(0), DecoyCallbacks::client,
                               this, &code);
    if (!client_) {
        error = std::string("no Avahi daemon: ") + avahi_strerror(code);
        return false;
    }
    if (avahi_threaded_poll_start(poll_) < 0) {
        error = "cannot start the Avahi thread";
        return false;
    }
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return state_ != 0; });
    if (state_ != 1) error = failure_.empty() ? "the decoys were not established in time" : failure_;
    return state_ == 1;
}

void DecoyAdverts::clientState(AvahiClient* client, int state) {
    if (!client_) client_ = client; // the first report comes from inside avahi_client_new
    if (state == AVAHI_CLIENT_S_RUNNING && !group_) addAll();
    if (state == AVAHI_CLIENT_FAILURE) setState(-1);
}

void DecoyAdverts::addAll() {
    group_ = avahi_entry_group_new(client_, DecoyCallbacks::group, this);
    if (!group_) {
        failure_ = std::string("entry group: ") + avahi_strerror(avahi_client_errno(client_));
        return setState(-1);
    }
    for (int i = 1; i <= count_; ++i) {
        const std::string name = "Decoy " + std::to_string(i);
        const std::string ip = "ip=10.9." + std::to_string(i / 250) + "." + std::to_string(1 + i % 250);
        const std::string label = "name=" + name;
        const int result = avahi_entry_group_add_service(
            group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0), name.c_str(),
            "_kestrelgate._tcp", nullptr, nullptr, 9, label.c_str(), ip.c_str(), nullptr);
        if (result < 0) {
            failure_ = "adding " + name + ": " + avahi_strerror(result);
            return setState(-1);
        }
    }
    if (avahi_entry_group_commit(group_) < 0) {
        failure_ = "commit refused";
        setState(-1);
    }
}

void DecoyAdverts::groupState(int state) {
    if (state == AVAHI_ENTRY_GROUP_ESTABLISHED) setState(1);
    if (state == AVAHI_ENTRY_GROUP_FAILURE || state == AVAHI_ENTRY_GROUP_COLLISION) {
        failure_ = "entry group failed or collided";
        setState(-1);
    }
}

void DecoyAdverts::setState(int state) {
    {
        std::lock_guard lock(mutex_);
        state_ = state;
    }
    changed_.notify_all();
}

} // namespace lumivane::servicetest
