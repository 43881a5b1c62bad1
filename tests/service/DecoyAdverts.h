#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

struct AvahiClient;
struct AvahiEntryGroup;
struct AvahiThreadedPoll;

namespace lumivane::servicetest {

// Many "_kestrelgate._tcp" adverts from one Avahi client and one entry group, as a crowded (or
// hostile) network would show: "Decoy 1" … "Decoy N", each a plausible receiver on 10.9.0.x.
class DecoyAdverts {
public:
    DecoyAdverts() = default;
    ~DecoyAdverts();
    DecoyAdverts(const DecoyAdverts&) = delete;
    DecoyAdverts& operator=(const DecoyAdverts&) = delete;

    // Publishes `count` adverts and waits until the daemon established them; false with `error`.
    bool publish(int count, std::chrono::milliseconds timeout, std::string& error);

private:
    friend struct DecoyCallbacks;
    void clientState(AvahiClient* client, int state);
    void groupState(int state);
    void addAll();
    void setState(int state);

    AvahiThreadedPoll* poll_ = nullptr;
    AvahiClient* client_ = nullptr;
    AvahiEntryGroup* group_ = nullptr;
    int count_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    int state_ = 0; // 0 pending, 1 established, -1 failed
    std::string failure_;
};

} // namespace lumivane::servicetest
