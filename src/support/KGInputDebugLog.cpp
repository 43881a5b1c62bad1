#include "support/KGInputDebugLog.h"

#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/Permissions.h"
#include "support/KGInputDebugLogWriter.h"

#include <atomic>
#include <cmath>
#include <cstdlib>

namespace lumivane {

std::optional<std::string> InputTally::add(double now, double window) {
    if (!windowStart) windowStart = now;
    ++count;
    const double elapsed = now - *windowStart;
    if (elapsed < window) return std::nullopt;
    std::string line = "input: " + std::to_string(count) + " events from the iMac in " +
                       std::to_string(std::lround(elapsed)) + " s";
    count = 0;
    windowStart.reset();
    return line;
}

namespace KGInputDebugLog {

namespace {

std::atomic<Clock*> clockOverride{nullptr};

Clock& clock() {
    Clock* chosen = clockOverride.load();
    return chosen ? *chosen : Clock::system();
}

// One per process and never released, so that a line logged late in the process still has it.
KGAsyncInputDebugLogWriter& writer() {
    static auto* shared = new KGAsyncInputDebugLogWriter([] { return clock().wall(); });
    return *shared;
}

// The main thread's counters.
InputTally tally;
uint64_t inputEventCount = 0;           // detailed: injectionState calls for "mouseMove"
std::optional<double> trustedCheckedAt; // summary: when the trust was last looked at
std::optional<bool> lastTrusted;        // summary: the trust last logged

std::string trustText(bool trusted) {
    return trusted ? "true" : "false";
}

} // namespace

std::filesystem::path url() {
    return paths::appSupportDir() / "Logs" / "input-debug.log";
}

std::filesystem::path oldURL() {
    return paths::appSupportDir() / "Logs" / "input-debug.log.old";
}

bool detailedFor(const char* value) {
    return value && std::string_view(value) == "1";
}

bool detailed() {
    static const bool on = detailedFor(std::getenv("QEL_INPUT_DEBUG"));
    return on;
}

void log(std::string text) {
    writer().enqueue(std::move(text));
}

void removeOldFormat() {
    writer().removeOldFormat();
}

void countReceivedEvent() {
    if (auto line = tally.add(clock().uptimeSeconds(), kTallyWindow)) log(std::move(*line));
}

std::optional<std::string> injectionStateLine(std::string_view context, bool detailed, double now,
                                              const std::function<bool()>& trusted) {
    if (detailed) {
        if (context == "mouseMove") {
            const uint64_t count = ++inputEventCount;
            if (count > 20 && count % 100 != 0) return std::nullopt;
        }
        return "sender input injection state trusted=" + trustText(trusted()) +
               " context=" + std::string(context);
    }
    if (trustedCheckedAt && now - *trustedCheckedAt < kTrustCheckInterval) return std::nullopt;
    trustedCheckedAt = now;
    const bool trust = trusted();
    if (lastTrusted == trust) return std::nullopt;
    lastTrusted = trust;
    return "sender input injection trusted=" + trustText(trust);
}

void injectionState(std::string_view context) {
    auto line = injectionStateLine(context, detailed(), clock().uptimeSeconds(), [] {
        return Permissions::shared()->granted(Permissions::Kind::accessibility);
    });
    if (line) log(std::move(*line));
}

std::string bindingLine(std::string_view trigger, std::string_view action, bool detailed) {
    if (!detailed) return "binding matched; injecting its shortcut";
    return "binding MATCH: trigger=" + std::string(trigger) + " -> inject " + std::string(action);
}

std::string injectErrorLine(std::string_view error, bool detailed) {
    if (!detailed) return "system-events inject error ?";
    return "system-events inject error: " + std::string(error);
}

void waitUntilWritten() {
    writer().waitUntilWritten();
}

void setClock(Clock* chosen) {
    clockOverride.store(chosen);
}

} // namespace KGInputDebugLog

} // namespace lumivane
