#pragma once
#include <memory>
#include <optional>

namespace lumivane {

class KGSenderAutomation;
class PowerEvents;

// Whether the machine announced that it is going to sleep: no connection is started in the
// seconds between the announcement and the sleep. A refused sleep counts for 120 s only. One per
// automation, on its clock (times are uptime seconds of it). Main thread only.
class KGSystemSleepGate {
public:
    static constexpr double kLimitSeconds = 120.0;

    explicit KGSystemSleepGate(KGSenderAutomation& automation);
    ~KGSystemSleepGate();
    KGSystemSleepGate(const KGSystemSleepGate&) = delete;
    KGSystemSleepGate& operator=(const KGSystemSleepGate&) = delete;

    // Observes the power events (PowerEvents::shared() when none); later calls do nothing.
    void install(std::shared_ptr<PowerEvents> events);
    bool isSleeping();

    std::optional<double> sleepingSince() const { return sleepingSince_; }
    void clearSleepingSince() { sleepingSince_.reset(); }
    // The handlers of the power events, on the main thread.
    void willSleep();
    void didWake();

private:
    KGSenderAutomation& automation_;
    std::optional<double> sleepingSince_;
    std::shared_ptr<PowerEvents> events_;
    int token_ = 0;
    // The power events' thread reaches the gate on the main thread, while it exists.
    std::shared_ptr<KGSystemSleepGate*> alive_ = std::make_shared<KGSystemSleepGate*>(this);
};

} // namespace lumivane
