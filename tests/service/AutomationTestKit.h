#pragma once
#include "ServiceTestKit.h"

#include "platform/UnifiedLog.h"
#include "platform/sim/SimPowerEvents.h"
#include "service/KGBridgeRedial.h"
#include "service/KGSenderAutomation.h"
#include "service/KGSystemSleepGate.h"

#include <QCoreApplication>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace lumivane::testkit {

// The automation's log lines with the uptime at which each was written.
class TimedLog final : public UnifiedLog {
public:
    explicit TimedLog(lumivane::Clock& clock) : clock_(clock) {}
    struct Line {
        double at;
        std::string text;
        LogLevel level = LogLevel::notice;
    };
    void write(std::string_view, std::string_view category, std::string_view message,
               UnifiedLog::Clock::time_point, LogLevel level) override {
        std::lock_guard lock(mutex_);
        if (category == "automation") lines_.push_back({clock_.uptimeSeconds(), std::string(message), level});
    }
    void writePlain(std::string_view, UnifiedLog::Clock::time_point) override {}
    std::optional<std::vector<UnifiedLogEntry>> entries(UnifiedLog::Clock::time_point,
                                                        std::string*) const override {
        return std::vector<UnifiedLogEntry>{};
    }
    std::vector<Line> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    std::vector<Line> matching(const std::string& text) const {
        std::vector<Line> out;
        for (const auto& line : lines())
            if (line.text.find(text) != std::string::npos) out.push_back(line);
        return out;
    }
    size_t count(const std::string& text) const { return matching(text).size(); }
    std::string dump() const {
        std::string out;
        for (const auto& line : lines())
            out += std::to_string(line.at) + " " + line.text + "\n";
        return out;
    }

private:
    lumivane::Clock& clock_;
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
};

// The automation over a fixture's service, fake clock and power signals, with its log kept.
class AutomationFixture {
public:
    explicit AutomationFixture(ServiceFixture& fixture, Clock* automationClock = nullptr) : f(fixture) {
        Clock& clock = automationClock ? *automationClock : static_cast<Clock&>(f.clock);
        log = std::make_shared<TimedLog>(clock);
        UnifiedLog::setShared(log);
        KGSenderAutomation::Environment environment;
        environment.clock = &clock;
        environment.powerEvents = power;
        environment.markerPath = marker;
        automation().setEnvironment(environment);
    }
    ~AutomationFixture() {
        // Stopped tasks resume through the main queue and end while the service still exists.
        automation().cancelTasks();
        for (int i = 0; i < 50; ++i)
            QCoreApplication::processEvents();
    }
    // Moves the fake clock in small steps, letting queued main-thread work run between them.
    void advance(double seconds, double step = 0.05) {
        for (double done = 0; done < seconds - 1e-9; done += step) {
            QCoreApplication::processEvents();
            f.clock.advance(std::chrono::nanoseconds(static_cast<int64_t>(step * 1e9)));
        }
        QCoreApplication::processEvents();
    }
    double now() const { return f.clock.uptimeSeconds(); }
    // The automation the fixture's service owns.
    KGSenderAutomation& automation() { return f.service().automation(); }

    ServiceFixture& f;
    std::shared_ptr<TimedLog> log;
    std::shared_ptr<SimPowerEvents> power = std::make_shared<SimPowerEvents>();
    std::filesystem::path marker = std::filesystem::temp_directory_path() / "lumivane-automation-marker";
};

} // namespace lumivane::testkit
