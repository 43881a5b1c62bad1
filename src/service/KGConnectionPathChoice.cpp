#include "service/KGConnectionPathChoice.h"

#include "platform/MainThread.h"
#include "service/KGSenderAutomation.h"

#include <chrono>
#include <coroutine>
#include <cstdio>
#include <memory>
#include <thread>

namespace lumivane {

namespace {

void note(const std::string& line) {
    KGSenderAutomation::NSLog("[automation] " + line, KGSenderAutomation::AutomationLogLevel::info);
}

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string kindName(KGConnectionPathKind kind) {
    return std::string(rawValue(kind));
}

// Runs blocking work on a thread of its own and resumes the awaiting coroutine on the main thread.
template <class Result> struct OffMainThread {
    std::function<Result()> work;
    std::shared_ptr<Result> result = std::make_shared<Result>();

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        std::thread([work = std::move(work), result = result, handle] {
            *result = work();
            runOnMain([handle] { handle.resume(); });
        }).detach();
    }
    Result await_resume() { return std::move(*result); }
};

} // namespace

std::vector<KGConnectionCandidate> KGConnectionPathChoice::candidates(
    const KGDiscoveredReceiver& receiver, KGConnectionPathPreference preference,
    const std::optional<std::string>& requestedLocalIP, const Environment& environment) {
    auto interfaces =
        environment.interfaces ? environment.interfaces() : KGConnectionDiagnostics::currentIPv4Interfaces();
    if (requestedLocalIP && !requestedLocalIP->empty())
        std::erase_if(interfaces, [&](const auto& interface) { return interface.ip != *requestedLocalIP; });
    const auto kinds = environment.hardwareKinds ? environment.hardwareKinds()
                                                 : KGConnectionDiagnostics::hardwarePathKinds();
    auto out = KGConnectionDiagnostics::connectionCandidates(receiver, interfaces, kinds);
    std::erase_if(out, [&](const KGConnectionCandidate& candidate) {
        return !KGConnectionPathPreferences::allows(preference, candidate.kind);
    });
    return out;
}

std::vector<KGConnectionMeasurement>
KGConnectionPathChoice::probeAll(const std::vector<KGConnectionCandidate>& candidates,
                                 const Environment& environment) {
    std::vector<KGConnectionMeasurement> measurements;
    for (const auto& candidate : candidates) {
        const std::string kind = kindName(candidate.kind);
        note("probing " + kind + ": " + candidate.localIP + " (" + candidate.localInterfaceName + ") -> " +
             candidate.receiverIP);
        auto result =
            environment.probe ? environment.probe(candidate) : KGConnectionDiagnostics::probe(candidate);
        if (auto* error = std::get_if<KGConnectionProbeError>(&result)) {
            note("path " + kind + " unavailable: " + error->description());
        } else {
            const auto& measurement = std::get<KGConnectionMeasurement>(result);
            note("path " + kind + " measured " + fixed(measurement.throughputGbps, 3) + " Gbit/s, " +
                 fixed(measurement.connectLatencyMilliseconds, 2) + " ms");
            measurements.push_back(measurement);
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(environment.pauseSeconds));
    }
    return measurements;
}

QCoro::Task<std::optional<KGConnectionMeasurement>> KGConnectionPathChoice::selectConnectionPath(
    KGDiscoveredReceiver receiver, KGConnectionPathPreference preference,
    std::optional<std::string> requestedLocalIP, Environment environment) {
    auto kept = candidates(receiver, preference, requestedLocalIP, environment);
    if (kept.empty()) {
        note("no candidate interfaces/endpoints for path " + std::string(rawValue(preference)));
        co_return std::nullopt;
    }
    // A named awaiter: GCC 12 mishandles temporaries inside a co_await expression.
    OffMainThread<std::vector<KGConnectionMeasurement>> probing;
    probing.work = [kept, environment] { return probeAll(kept, environment); };
    std::vector<KGConnectionMeasurement> measurements = co_await probing;
    auto best = KGConnectionDiagnostics::selectBestMeasurement(measurements, preference);
    if (best)
        note("selected " + kindName(best->candidate.kind) + " on " + best->candidate.localInterfaceName +
             " at " + fixed(best->throughputGbps, 3) + " Gbit/s");
    co_return best;
}

} // namespace lumivane
