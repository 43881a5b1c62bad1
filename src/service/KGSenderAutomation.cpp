// The automation's actions: URLs and launch arguments into actions, the actions themselves, the
// parameter words and the automation log.
#include "service/KGSenderAutomation.h"

#include "platform/Clock.h"
#include "platform/NetAddress.h"
#include "platform/Paths.h"
#include "platform/StoppableSleep.h"
#include "platform/UnifiedLog.h"
#include "service/KGBridgeRedial.h"
#include "service/KGSystemSleepGate.h"
#include "service/QELWakeSignal.h"
#include "service/ServiceText.h"

#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <system_error>

namespace lumivane {

namespace {

std::string trimmed(std::string_view text) {
    const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

} // namespace

KGSenderAutomation::KGSenderAutomation(KGDisplaySenderService& service)
    : service_(service), wake_(std::make_unique<QELWakeSignal>(clock())),
      redial_(std::make_unique<KGBridgeRedial>(*this)),
      sleepGate_(std::make_unique<KGSystemSleepGate>(*this)) {}

KGSenderAutomation::~KGSenderAutomation() {
    cancelTasks();
}

void KGSenderAutomation::setEnvironment(Environment environment) {
    environment_ = std::move(environment);
    wake_->setClock(clock());
}

void KGSenderAutomation::setBrightnessHandler(std::function<void(const Params&)> handler) {
    brightness_ = std::move(handler);
}

void KGSenderAutomation::setConnectURLHandler(std::function<bool(const Params&)> handler) {
    connectURLHandler_ = std::move(handler);
}

Clock& KGSenderAutomation::clock() const {
    return environment_.clock ? *environment_.clock : Clock::system();
}

double KGSenderAutomation::uptime() const {
    return clock().uptimeSeconds();
}

QCoro::Task<> KGSenderAutomation::sleep(double seconds, std::stop_token cancel) {
    if (!(seconds > 0)) co_return;
    co_await sleepOn(clock(), std::chrono::duration_cast<Nanos>(std::chrono::duration<double>(seconds)),
                     std::move(cancel));
}

void KGSenderAutomation::cancelLoop() {
    if (loop_) loop_->stop.request_stop();
    loop_.reset();
}

void KGSenderAutomation::clearContinuousConnectTask(const std::stop_token& cancel) {
    if (loop_ && loop_->stop.get_token() == cancel) loop_.reset();
}

int KGSenderAutomation::observeAutomaticConnectionChanges(std::function<void()> observer) {
    const int token = nextObserver_++;
    observers_.emplace(token, std::move(observer));
    return token;
}

void KGSenderAutomation::removeObserver(int token) {
    observers_.erase(token);
}

void KGSenderAutomation::postAutomaticConnectionDidChange() {
    auto observers = observers_; // an observer may remove itself
    for (auto& [token, observer] : observers)
        if (observer) observer();
}

void KGSenderAutomation::endAttempt() {
    ++generation_;
    attemptOnItsWay_.reset();
}

QCoro::Task<> KGSenderAutomation::attempt(Params params, std::stop_token cancel, uint64_t generation) {
    attemptOnItsWay_ = generation;
    co_await connect(std::move(params), std::move(cancel), generation);
    if (attemptOnItsWay_ != generation) co_return;
    attemptOnItsWay_.reset();
    // Whoever offered to end it reads that it has ended: dialled, or given up.
    postAutomaticConnectionDidChange();
}

void KGSenderAutomation::cancelTasks() {
    cancelLoop();
    oneShot_.request_stop();
    oneShot_ = {};
}

// --- URLs and launch arguments -----------------------------------------------------------------

bool KGSenderAutomation::knowsLink(const QUrl& url) {
    if (url.scheme().toLower() != "lumivane") return false;
    const QString action = url.host().toLower();
    return action == "connect" || action == "disconnect" || action == "brightness";
}

void KGSenderAutomation::qelHandle(const std::string& url, bool own) {
    qelHandle(QUrl(QString::fromStdString(url)), own);
}

std::optional<std::pair<std::string, KGSenderAutomation::Params>>
KGSenderAutomation::parseURL(const QUrl& url) {
    if (url.scheme().isEmpty() || url.scheme().toLower() != "lumivane") return std::nullopt;
    const std::string action = url.host().toLower().toStdString();
    Params params;
    if (url.isValid()) {
        const QString query = url.query(QUrl::FullyEncoded);
        for (const QString& item : query.split('&', Qt::SkipEmptyParts)) {
            const auto equals = item.indexOf('=');
            if (equals < 0) continue; // a name without a value is no parameter
            auto decode = [](const QString& text) {
                return QUrl::fromPercentEncoding(text.toUtf8()).toStdString();
            };
            params[asciiLowercased(decode(item.left(equals)))] = decode(item.mid(equals + 1));
        }
    }
    return std::pair{action, std::move(params)};
}

void KGSenderAutomation::qelHandle(const QUrl& url, bool own) {
    auto parsed = parseURL(url);
    if (!parsed) return;
    const auto& [action, params] = *parsed;
    if (!own && action == "connect" && connectURLHandler_ && connectURLHandler_(params)) return;
    run(action, params);
}

std::optional<std::string> KGSenderAutomation::cannotStart(const QUrl& url) {
    const auto parsed = parseURL(url);
    if (!parsed || parsed->first != "connect") return std::nullopt;
    const Params& params = parsed->second;
    if (auto refusal = refusedParameters(params)) return refusal;
    if (auto word = firstOf(params, {"path", "connection-path", "connection"})) {
        if (!KGConnectionPathPreferences::parse(*word))
            return "unknown connection path '" + logSafeField(*word) + "'";
        return std::nullopt; // the path chosen decides the transport and the interface
    }
    if (auto local = firstOf(params, {"localip", "local-ip"}); local && !local->empty()) return std::nullopt;
    auto& service = service_;
    KGTransportKind kind = KGTransportKind::thunderboltBridge;
    if (auto transport = firstOf(params, {"transport"})) {
        kind = parseTransport(*transport);
    } else {
        const auto index = resolveSessionIndex(firstOf(params, {"session"}), service.sessions().size(), true);
        if (index.kind != SessionIndex::Kind::index) return std::nullopt; // the attempt says why
        if (index.index < service.sessions().size()) kind = service.sessions()[index.index]->transportKind();
    }
    service.refreshLocalInterfaces(false);
    if (!service.lacksLocalInterface(kind)) return std::nullopt;
    if (kind == KGTransportKind::thunderboltBridge)
        return "this computer has no Thunderbolt Bridge interface to connect from: connect the "
               "Thunderbolt cable, or connect over the network (Settings > Advanced > Connect over, "
               "or transport=network in the link)";
    return "this computer has no network interface to connect from: connect it to the receiver's "
           "network, or connect over the Thunderbolt cable (Settings > Advanced > Connect over, or "
           "transport=thunderbolt in the link)";
}

void KGSenderAutomation::handleLaunchArguments(const std::vector<std::string>& arguments) {
    if (didHandleLaunchArguments_) return;
    didHandleLaunchArguments_ = true;
    if (arguments.size() < 2) return;
    Params params;
    std::optional<std::string> action;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--connect") {
            action = "connect";
        } else if (argument == "--disconnect") {
            action = "disconnect";
        } else if (argument.starts_with("--")) {
            std::string name = asciiLowercased(std::string_view(argument).substr(2));
            if (i + 1 < arguments.size() && !arguments[i + 1].starts_with("--"))
                params[name] = arguments[++i];
            else
                params[name] = "";
        }
    }
    if (action) run(*action, params);
}

// --- actions -----------------------------------------------------------------------------------

void KGSenderAutomation::run(const std::string& actionName, const Params& params) {
    const std::string action = asciiLowercased(actionName);
    if (auto refusal = refusedParameters(params)) {
        NSLog("[automation] " + *refusal + "; refusing the link", AutomationLogLevel::notice);
        return;
    }
    if (action == "connect") {
        ++generation_;
        oneShot_.request_stop();
        oneShot_ = {};
        cancelLoop();
        // A bridge redial's dial in flight gives way to the new request.
        for (const auto& session : service_.sessions()) {
            if (!session->qelSpeculativeDial()) continue;
            session->qelAbandonSpeculativeDial();
        }
        if (!flagEnabled(firstOf(params, {"retry", "autoreconnect", "auto-reconnect"}))) {
            postAutomaticConnectionDidChange();
            attempt(params, oneShot_.get_token(), generation_);
        } else {
            auto task = std::make_shared<ConnectTask>();
            loop_ = task;
            connectContinuously(params, task->stop.get_token());
            postAutomaticConnectionDidChange();
        }
    } else if (action == "disconnect") {
        endAttempt();
        oneShot_.request_stop();
        oneShot_ = {};
        cancelLoop();
        postAutomaticConnectionDidChange();
        disconnect(params);
    } else if (action == "brightness") {
        if (brightness_)
            brightness_(params);
        else
            NSLog("[automation] brightness is not available here", AutomationLogLevel::notice);
    } else {
        NSLog("[automation] unknown action '" + logSafeField(action) +
                  "' (expected connect|disconnect|brightness)",
              AutomationLogLevel::notice);
    }
}

void KGSenderAutomation::disconnect(const Params& params) {
    auto& service = service_;
    const auto raw = firstOf(params, {"session"});
    const auto index = resolveSessionIndex(raw, service.sessions().size(), false);
    switch (index.kind) {
    case SessionIndex::Kind::invalid:
        NSLog("[automation] invalid session '" + logSafeField(raw.value_or("")) + "'; refusing to disconnect",
              AutomationLogLevel::notice);
        break;
    case SessionIndex::Kind::index:
        if (index.index < service.sessions().size()) service.sessions()[index.index]->stop(true);
        break;
    case SessionIndex::Kind::allSessions:
        service.stopAll();
        break;
    }
}

void KGSenderAutomation::suspendAutomaticReconnect(const std::string& reason,
                                                   std::optional<std::filesystem::path> enabledFlagPath) {
    cancelLoop();
    postAutomaticConnectionDidChange();
    std::filesystem::path marker = enabledFlagPath           ? *enabledFlagPath
                                   : environment_.markerPath ? *environment_.markerPath
                                                             : paths::appSupportDir() / "Sender" / "enabled";
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(marker, error))) {
        if (!std::filesystem::remove(marker, error) || error) {
            NSLog("[automation] unable to clear automatic reconnect marker: " + error.message(),
                  AutomationLogLevel::notice);
            return;
        }
    }
    NSLog("[automation] " + reason + "; automatic reconnect suspended", AutomationLogLevel::notice);
}

// --- words -------------------------------------------------------------------------------------

std::optional<std::string> KGSenderAutomation::refusedParameters(const Params& params) {
    // Values from a link may end up stored (an address, a receiver's name): none is that long.
    for (const auto& [name, value] : params)
        if (name.size() > kMaxStoredOutsideText || value.size() > kMaxStoredOutsideText)
            return "the value of '" + logSafeField(name, 64) + "' is longer than " +
                   std::to_string(kMaxStoredOutsideText) + " bytes";
    if (auto local = firstOf(params, {"localip", "local-ip"});
        local && !local->empty() && !NetAddress::parse(*local))
        return "local address '" + logSafeField(*local) + "' is not an IP address";
    return std::nullopt;
}

std::optional<std::string> KGSenderAutomation::refusedAddress(const std::string& receiver) {
    if (NetAddress::isHostNameOrLiteral(receiver)) return std::nullopt;
    return "receiver '" + logSafeField(receiver) + "' is not in sight and is no host name or IP address";
}

std::optional<std::string> KGSenderAutomation::firstOf(const Params& params,
                                                       std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (auto found = params.find(name); found != params.end()) return found->second;
    return std::nullopt;
}

bool KGSenderAutomation::flagEnabled(const std::optional<std::string>& value) {
    if (!value) return false;
    const std::string word = asciiLowercased(trimmed(*value));
    return !(word == "0" || word == "false" || word == "no" || word == "off");
}

KGSenderAutomation::SessionIndex
KGSenderAutomation::resolveSessionIndex(const std::optional<std::string>& raw, size_t sessionCount,
                                        bool createDefaultIfNeeded) {
    using Kind = SessionIndex::Kind;
    if (!raw || raw->empty())
        return createDefaultIfNeeded ? SessionIndex{Kind::index, 0} : SessionIndex{Kind::allSessions, 0};
    std::string_view text = *raw;
    if (text.front() == '+') text.remove_prefix(1);
    long long number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || text.front() == '+')
        return {Kind::invalid, 0};
    if (number < 1) return {Kind::invalid, 0};
    if (static_cast<unsigned long long>(number) <= sessionCount)
        return {Kind::index, static_cast<size_t>(number - 1)};
    if (number == 1 && sessionCount == 0 && createDefaultIfNeeded) return {Kind::index, 0};
    return {Kind::invalid, 0};
}

KGSenderAutomation::SessionPointer KGSenderAutomation::resolveSession(KGDisplaySenderService& service,
                                                                      const std::optional<std::string>& raw) {
    const auto index = resolveSessionIndex(raw, service.sessions().size(), true);
    if (index.kind == SessionIndex::Kind::invalid) {
        NSLog("[automation] invalid session '" + logSafeField(raw.value_or("")) + "'; aborting connect",
              AutomationLogLevel::info);
        return nullptr;
    }
    if (service.sessions().empty()) service.addSession();
    if (index.index >= service.sessions().size()) return nullptr;
    return service.sessions()[index.index];
}

std::optional<KGDisplayCapturePreset> KGSenderAutomation::parsePreset(const std::string& word) {
    if (auto preset = fromRawValue<KGDisplayCapturePreset>(word)) return preset;
    using P = KGDisplayCapturePreset;
    static const std::vector<std::pair<std::vector<std::string_view>, P>> kTable{
        {{"1080p", "1080", "fullhd", "1920x1080"}, P::standard1080p},
        {{"1080p60", "fullhd60", "smooth1080"}, P::smooth1080p60},
        {{"1440p", "1440", "standard"}, P::standard1440p},
        {{"1440p60", "smooth", "smooth1440"}, P::smooth1440p60},
        {{"1800p", "1800p60", "smooth1800"}, P::smooth1800p60},
        {{"2160p", "2160p60", "4k", "crisp"}, P::crisp2160p60},
        {{"retina4k", "retina4k60", "4096x2304", "imac4k"}, P::retina4k60},
        {{"4.5k", "4.5k60", "4480x2520", "imac24"}, P::native45k60},
        {{"5k60", "native5k60"}, P::native5k60Experimental},
        {{"5k", "native", "5120x2880"}, P::native5k},
    };
    const std::string low = asciiLowercased(word);
    for (const auto& [words, preset] : kTable)
        if (std::find(words.begin(), words.end(), low) != words.end()) return preset;
    return std::nullopt;
}

std::optional<KGDisplayCaptureSource> KGSenderAutomation::parseMode(const std::string& word) {
    const std::string low = asciiLowercased(word);
    if (low == "extended" || low == "extend" || low == "extendeddesktop" || low == "ext")
        return KGDisplayCaptureSource::extendedDesktop;
    if (low == "mirror" || low == "mirrored" || low == "desktopmirror")
        return KGDisplayCaptureSource::desktopMirror;
    return fromRawValue<KGDisplayCaptureSource>(word);
}

KGTransportKind KGSenderAutomation::parseTransport(const std::string& word) {
    const std::string low = asciiLowercased(word);
    if (low == "net" || low == "network" || low == "networklink" || low == "link")
        return KGTransportKind::networkLink;
    return KGTransportKind::thunderboltBridge;
}

bool KGSenderAutomation::isPersistedReceiverReference(const std::string& value) {
    const std::string text = asciiLowercased(trimmed(value));
    return text.starts_with("receiver:") || text.starts_with("service:") ||
           text.find('|') != std::string::npos || isUUIDText(text);
}

void KGSenderAutomation::NSLog(const std::string& text, AutomationLogLevel level) {
    // Values from URLs and the network are in these lines: control characters are escaped.
    static const Logger logger("com.kestrelgate.sender", "automation");
    logger.log(level == AutomationLogLevel::info ? LogLevel::info : LogLevel::notice, logSafeText(text));
}

} // namespace lumivane
