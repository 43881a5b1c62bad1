#pragma once
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace lumivane {

// The machine's sleep, wake, screen lock and screensaver signals: the workspace notifications
// and the screen-lock and screensaver notifications of the platform the engine was designed on.
// Observers run on the thread that delivers the signal and should only hop to the main thread.
class PowerEvents {
public:
    enum class Event {
        willSleep,
        screensDidSleep,
        didWake,
        screensDidWake,
        screenLocked,
        screenUnlocked,
        screensaverStarted,
        screensaverStopped,
    };
    using Observer = std::function<void(Event)>;

    virtual ~PowerEvents() = default;

    // Returns a token for removeObserver.
    int addObserver(Observer observer);
    // Once it returns, the observer is not called again (unless it is running on another thread).
    void removeObserver(int token);

    // The process-wide source: logind and the screensaver over D-Bus when a bus answers, quietly
    // nothing otherwise; tests replace it with a SimPowerEvents.
    static std::shared_ptr<PowerEvents> shared();
    static std::shared_ptr<PowerEvents> setShared(std::shared_ptr<PowerEvents> events);

protected:
    // Delivers one signal to every observer, on the calling thread.
    void post(Event event);

private:
    std::mutex lock_;
    int nextToken_ = 1;
    std::map<int, std::shared_ptr<Observer>> observers_;
};

} // namespace lumivane
