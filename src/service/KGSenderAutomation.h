#pragma once
#include "service/KGConnectionProbe.h"
#include "service/KGDiscoveredReceiver.h"
#include "service/KGDisplaySenderService.h"
#include "support/KGDisplayCapturePreset.h"
#include "support/KGStreamSettings.h"

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QUrl;

namespace lumivane {

class Clock;
class KGBridgeRedial;
class KGSystemSleepGate;
class PowerEvents;
class QELWakeSignal;

// The one entry through which scripts, the command line and the model start and stop
// connections: "lumivane:" URLs and launch arguments become actions, a "connect" runs one attempt
// or the automatic connection loop. The service owns one (KGDisplaySenderService::automation());
// it lives on the main thread, and its attempts and loop are main-thread coroutines that sleep on
// its wake signal. Its wake signal, bridge redial and sleep gate all keep the time of its clock.
// The static members are its words: rules without state.
class KGSenderAutomation {
public:
    using Params = std::map<std::string, std::string>;
    using SessionPointer = KGDisplaySenderService::SessionPointer;
    // How the attempt and the loop hold a session across their waits: a session removed meanwhile
    // must not be dialled or watched outside the service's list.
    using HeldSession = std::weak_ptr<KGDisplaySenderSession>;
    enum class AutomationLogLevel { info, notice };

    // The parts the automation reaches; each absent member means the process-wide one.
    struct Environment {
        Clock* clock = nullptr;                   // also the clock of every automation sleep
        std::shared_ptr<PowerEvents> powerEvents; // the sleep gate's source
        // Probes the ways to a receiver under a preference and a requested local address
        // (KGConnectionPathChoice::selectConnectionPath when absent).
        std::function<QCoro::Task<std::optional<KGConnectionMeasurement>>(
            KGDiscoveredReceiver, KGConnectionPathPreference, std::optional<std::string>)>
            selectConnectionPath;
        // The automatic-reconnect marker; default ~/Library/Application Support/Lumivane/Sender/enabled.
        std::optional<std::filesystem::path> markerPath;
    };

    // With the process-wide parts; setEnvironment replaces them.
    explicit KGSenderAutomation(KGDisplaySenderService& service);
    // Stops the loop and the attempt.
    ~KGSenderAutomation();
    KGSenderAutomation(const KGSenderAutomation&) = delete;
    KGSenderAutomation& operator=(const KGSenderAutomation&) = delete;

    // Before the loop or an attempt runs: waits already begun keep the clock they began on.
    void setEnvironment(Environment environment);
    const Environment& environment() const { return environment_; }
    KGDisplaySenderService& service() const { return service_; }
    Clock& clock() const;

    // Its own parts, all on its clock: the signal its waits wake on (changes of receivers,
    // sessions and links, a wake of the machine), the bridge redial and the sleep gate.
    QELWakeSignal& wake() const { return *wake_; }
    KGBridgeRedial& bridgeRedial() const { return *redial_; }
    KGSystemSleepGate& sleepGate() const { return *sleepGate_; }

    // Who takes "brightness" (the whole parameter dictionary); none: it is not available.
    void setBrightnessHandler(std::function<void(const Params&)> handler);
    const std::function<void(const Params&)>& brightnessHandler() const { return brightness_; }
    // Who takes a "connect" URL from outside this program's own windows first (the model): true
    // when it took it.
    void setConnectURLHandler(std::function<bool(const Params&)> handler);
    const std::function<bool(const Params&)>& connectURLHandler() const { return connectURLHandler_; }

    // The running loop: cancelled through its stop source.
    struct ConnectTask {
        std::stop_source stop;
        // A connection came up once under this loop: a missing interface is then a cable that
        // went, and the status stays the connection's own.
        bool wasActive = false;
    };
    const std::shared_ptr<ConnectTask>& continuousConnectTask() const { return loop_; }
    // Empties the slot when it still holds the loop that `cancel` belongs to.
    void clearContinuousConnectTask(const std::stop_token& cancel);
    // Observers of "qel.automaticConnectionDidChange"; the token removes one.
    int observeAutomaticConnectionChanges(std::function<void()> observer);
    void removeObserver(int token);
    // The launch arguments are taken once; a second call does nothing.
    bool didHandleLaunchArguments() const { return didHandleLaunchArguments_; }

    // --- actions ---------------------------------------------------------------------------------
    // The link's action is one this program runs (connect, disconnect, brightness): a lumivane://
    // link whose host names it, in any case.
    static bool knowsLink(const QUrl& url);
    void qelHandle(const QUrl& url, bool own);
    // The action and its parameters (names lower case) of a "lumivane:" URL; none for another scheme.
    static std::optional<std::pair<std::string, Params>> parseURL(const QUrl& url);
    // Why a link handed over by another start cannot start a connection now, for that start to
    // tell its caller: its parameters are refused, its path word is unknown, or this computer has
    // no interface for the transport it would use. None for any other link.
    std::optional<std::string> cannotStart(const QUrl& url);
    void qelHandle(const std::string& url, bool own);
    void handleLaunchArguments(const std::vector<std::string>& arguments);
    void run(const std::string& action, const Params& params);
    void disconnect(const Params& params);
    void suspendAutomaticReconnect(const std::string& reason,
                                   std::optional<std::filesystem::path> enabledFlagPath = {});

    // --- words -----------------------------------------------------------------------------------
    // The value of the first of `names` the parameters hold (names are lower case, as parsed).
    static std::optional<std::string> firstOf(const Params& params, std::initializer_list<const char*> names);
    // Why a link's parameters are refused before anything runs (a value past the stored-text
    // bound, a local address that is no IP literal); none when they may run.
    static std::optional<std::string> refusedParameters(const Params& params);
    // Why a receiver that is not in sight cannot be dialled as an address: it is neither a host
    // name nor an IP literal. None when it can.
    static std::optional<std::string> refusedAddress(const std::string& receiver);
    static bool flagEnabled(const std::optional<std::string>& value);
    struct SessionIndex {
        enum class Kind { index, allSessions, invalid } kind = Kind::invalid;
        size_t index = 0;
        bool operator==(const SessionIndex&) const = default;
    };
    static SessionIndex resolveSessionIndex(const std::optional<std::string>& raw, size_t sessionCount,
                                            bool createDefaultIfNeeded);
    static SessionPointer resolveSession(KGDisplaySenderService& service,
                                         const std::optional<std::string>& raw);
    static std::optional<KGDisplayCapturePreset> parsePreset(const std::string& word);
    static std::optional<KGDisplayCaptureSource> parseMode(const std::string& word);
    static KGTransportKind parseTransport(const std::string& word);
    static bool isPersistedReceiverReference(const std::string& value);
    static void NSLog(const std::string& text, AutomationLogLevel level);
    // The session's pairing waits on the person (a code to type, a lock or refusal to read): the
    // automation leaves it alone meanwhile.
    static bool awaitsPairingAnswer(const KGDisplaySenderSession& session);
    static void applyModeAndPreset(const Params& params, KGDisplaySenderSession& session);
    static void apply(const KGConnectionMeasurement& path, const KGDiscoveredReceiver& receiver,
                      KGDisplaySenderSession& session);
    static bool hasAddress(const KGDiscoveredReceiver& receiver, KGDisplaySenderSession& session);
    // The attempt cannot dial: this computer has no interface for the session's transport. It
    // ends and says so in the session's status, unless its loop had a connection once (then the
    // cable went). A loop it belongs to goes on and connects once the interface is there.
    void endForMissingInterface(KGDisplaySenderSession& session, const std::stop_token& cancel);
    static bool matches(const std::string& value, const KGDiscoveredReceiver& receiver);
    static std::optional<KGDiscoveredReceiver>
    automaticReceiver(const std::vector<KGDiscoveredReceiver>& receivers,
                      const std::string& preferredIdentity);
    static bool isListedWithAddress(KGDisplaySenderService& service, const KGDisplaySenderSession& session);
    // The held session while it is still in the service's list; none once it was removed.
    static SessionPointer stillListed(const KGDisplaySenderService& service, const HeldSession& session);

    // --- one attempt -----------------------------------------------------------------------------
    // The session told to connect, or none. `cancel` shortens the receiver wait; an attempt that
    // was cancelled, or is of an older generation, gives up before dialling once its wait (or its
    // path probe) has ended.
    QCoro::Task<SessionPointer> connect(Params params, std::stop_token cancel = {},
                                        std::optional<uint64_t> generation = {});
    // Bumped by every "connect" and "disconnect", and by endAttempt().
    uint64_t actionGeneration() const { return generation_; }
    // A "connect" that asked for one attempt is on its way: it has neither dialled nor given up.
    bool attemptOnItsWay() const { return attemptOnItsWay_.has_value(); }
    // A person's stop: the one-shot attempt on its way gives up before it dials, whenever its wait
    // for the receiver ends; the wait itself runs its course. The loop is the stop's own to
    // suspend, and the quit stops both (cancelTasks).
    void endAttempt();

    // The attempt of `cancel` and `generation` was cancelled or replaced while it waited: says so.
    bool givesUp(const std::stop_token& cancel, std::optional<uint64_t> generation) const;
    // The one-shot attempt of a "connect", followed until it has dialled or given up.
    QCoro::Task<> attempt(Params params, std::stop_token cancel, uint64_t generation);
    // --- the receiver ----------------------------------------------------------------------------
    QCoro::Task<std::vector<KGDiscoveredReceiver>> waitForReceivers(std::string preferredIdentity,
                                                                    KGTransportKind transport,
                                                                    HeldSession session,
                                                                    std::stop_token cancel = {});

    // --- the loop --------------------------------------------------------------------------------
    QCoro::Task<> connectContinuously(Params params, std::stop_token cancel);
    QCoro::Task<bool> waitForConnection(HeldSession session, std::stop_token cancel);
    QCoro::Task<> pauseBeforeRetry(Params params, double upTo, std::stop_token cancel);

    // --- the bridge redial -----------------------------------------------------------------------
    struct RedialOutcome {
        enum class Kind { notRedialed, redialed, redialFailed } kind = Kind::notRedialed;
        SessionPointer session;
    };
    QCoro::Task<RedialOutcome> redialBridge(Params params, std::stop_token cancel);

    // Sleeps on the automation's clock; a stop ends it early (no error).
    QCoro::Task<> sleep(double seconds, std::stop_token cancel);
    double uptime() const;
    // Announces "qel.automaticConnectionDidChange".
    void postAutomaticConnectionDidChange();
    // Asks the loop and the one-shot attempt to stop; they end once the main thread runs.
    void cancelTasks();

private:
    void cancelLoop();

    KGDisplaySenderService& service_;
    Environment environment_;
    std::unique_ptr<QELWakeSignal> wake_;
    std::unique_ptr<KGBridgeRedial> redial_;
    std::unique_ptr<KGSystemSleepGate> sleepGate_;
    std::function<void(const Params&)> brightness_;
    std::function<bool(const Params&)> connectURLHandler_;
    std::shared_ptr<ConnectTask> loop_;
    uint64_t generation_ = 0;
    // The stop of the newest one-shot attempt: a newer action ends its receiver wait.
    std::stop_source oneShot_;
    // The generation of the one-shot attempt on its way, while it is.
    std::optional<uint64_t> attemptOnItsWay_;
    int nextObserver_ = 1;
    std::map<int, std::function<void()>> observers_;
    bool didHandleLaunchArguments_ = false;
    // The loop's attempt between its first few and every thirtieth says nothing of a receiver it
    // could not choose.
    bool quietAttempt_ = false;
};

} // namespace lumivane
