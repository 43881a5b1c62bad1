#include "model/QELBrightness.h"

#include "model/QELTexts.h"
#include "platform/DisplaySystem.h"
#include "platform/EventSystem.h"
#include "platform/Permissions.h"
#include "platform/SystemSettings.h"
#include "platform/UnifiedLog.h"
#include "platform/UserDefaults.h"
#include "service/KGDisplaySenderService.h"
#include "service/KGSenderAutomation.h"
#include "session/KGDisplaySenderSession.h"
#include "session/KGSessionCaptureHooks.h"
#include "support/QELLog.h"

#include <QGuiApplication>
#include <QScreen>

#include <charconv>

namespace lumivane {

namespace {

constexpr const char* kAccessibilitySettingsURL =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";

// The display parameter: an unsigned 32-bit decimal, an optional "+", a "-" only before zeros.
std::optional<DisplayID> parseDisplayID(const std::string& text) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return std::nullopt;
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 10);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    if (negative && value != 0) return std::nullopt;
    return value;
}

} // namespace

QELBrightness::QELBrightness() : QELBrightness(Environment{}) {}

QELBrightness::QELBrightness(Environment environment)
    : environment_(std::move(environment)),
      clock_(environment_.clock ? *environment_.clock : Clock::system()), permissionPoll_(clock_),
      pointerPoll_(clock_) {
    if (!environment_.defaults)
        environment_.defaults =
            std::shared_ptr<UserDefaults>(&UserDefaults::standard(), [](UserDefaults*) {});
    if (!environment_.permissions) environment_.permissions = Permissions::shared();
    if (!environment_.systemSettings) environment_.systemSettings = SystemSettings::shared();
    if (!environment_.makeKeyGrab) environment_.makeKeyGrab = KeyGrab::make;
    accessibilityTrusted_ = readAccessibility();
    storedChoice_ = environment_.defaults->boolValue(kKeysChoiceKey);
}

QELBrightness::~QELBrightness() {
    if (started_) {
        service().automation().setBrightnessHandler(nullptr);
    }
    pending_.clear();
    grab_.reset();
}

QELBrightness& QELBrightness::shared() {
    // Lives as long as the program; never destroyed, so no timer or grab outlives Qt.
    static QELBrightness* instance = new QELBrightness();
    return *instance;
}

KGDisplaySenderService& QELBrightness::service() const {
    return environment_.service ? *environment_.service : KGDisplaySenderService::shared();
}

bool QELBrightness::readAccessibility() const {
    return environment_.permissions->granted(Permissions::Kind::accessibility);
}

bool QELBrightness::accessibilityUnanswered() const {
    return !accessibilityTrusted_ && environment_.permissions->unanswered(Permissions::Kind::accessibility);
}

QELBrightness::KeysState QELBrightness::keysState() const {
    if (keysUnavailable_) return KeysState::unavailable;
    if (!storedChoice_) return accessibilityTrusted_ ? KeysState::on : KeysState::off;
    if (!*storedChoice_) return KeysState::off;
    return accessibilityTrusted_ ? KeysState::on : KeysState::needsPermission;
}

void QELBrightness::start(std::shared_ptr<QELBrightnessHUDPort> hud) {
    if (started_) return;
    started_ = true;
    if (hud) environment_.hud = std::move(hud);
    // Whether this desktop lets a program take keys at all, asked once: the setting says so
    // rather than offering a switch that can do nothing.
    if (!environment_.makeKeyGrab([](const GrabbedKeyEvent&) {})) {
        keysUnavailable_ = true;
        QELLog::note(kNoKeysHere);
        Q_EMIT changed();
    }
    service().automation().setBrightnessHandler(
        [this](const KGSenderAutomation::Params& params) { handleURL(params); });
    // A display that comes or goes settles over a moment: decide now and once more a second later.
    auto screensChanged = [this] {
        update();
        later(kScreenSettleDelay, [this] { update(); });
    };
    if (qGuiApp) {
        connect(qGuiApp, &QGuiApplication::screenAdded, this, screensChanged);
        connect(qGuiApp, &QGuiApplication::screenRemoved, this, screensChanged);
        // The grabs go before the program does, not with its connection.
        connect(qGuiApp, &QCoreApplication::aboutToQuit, this, [this] { removeWatch(); });
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) update();
        });
    }
    update();
}

void QELBrightness::update() {
    const bool trusted = readAccessibility();
    if (trusted != accessibilityTrusted_) {
        accessibilityTrusted_ = trusted;
        Q_EMIT changed();
    }
    if (!started_ || keysState() != KeysState::on || ownDisplays().empty()) {
        removeWatch();
        return;
    }
    installWatch();
}

void QELBrightness::setKeysEnabled(bool enabled) {
    storedChoice_ = enabled;
    environment_.defaults->setBool(kKeysChoiceKey, enabled);
    Q_EMIT changed();
    if (enabled && !readAccessibility()) {
        environment_.permissions->request(Permissions::Kind::accessibility);
        waitForPermission();
    }
    update();
}

void QELBrightness::openAccessibilitySettings() {
    environment_.systemSettings->openURL(kAccessibilitySettingsURL);
    waitForPermission();
}

void QELBrightness::waitForPermission() {
    permissionPoll_.stop();
    permissionDeadline_ = clock_.uptime() + kPermissionPollLimit;
    permissionPoll_.startRepeating(kPermissionPollInterval, [this] {
        update();
        if (accessibilityTrusted_ || clock_.uptime() >= permissionDeadline_) permissionPoll_.stop();
    });
}

void QELBrightness::handleURL(const std::map<std::string, std::string>& params) {
    const auto request = QELBrightnessRules::request(params);
    if (!request) {
        QELLog::note("[qel] brightness URL: expected level=0…100 or step=+1/-1");
        return;
    }
    std::vector<std::shared_ptr<KGDisplaySenderSession>> targets;
    if (const auto display = params.find("display"); display != params.end()) {
        const auto id = parseDisplayID(display->second);
        auto session = id && *id != 0 ? sessionOn(*id) : nullptr;
        if (!session) {
            QELLog::note("[qel] brightness URL: no iMac on display " + logSafeField(display->second));
            return;
        }
        targets.push_back(std::move(session));
    } else {
        for (const auto& session : service().sessions())
            if (session->isConnected() || session->isStreaming()) targets.push_back(session);
        if (targets.empty()) {
            QELLog::note("[qel] brightness URL: no iMac connected");
            return;
        }
    }
    for (const auto& session : targets) {
        const double level = QELBrightnessRules::level(*request, session->brightness());
        // Setting sends it when the session has a secure link; without one the value stays set.
        if (level != session->brightness()) session->setBrightness(level);
        if (request->kind != QELBrightnessRules::Request::Kind::step) continue;
        const DisplayID display = session->captureHooks().virtualDisplayID(*session);
        if (display == 0) {
            QELLog::note("[qel] brightness URL: the iMac has no display yet; no HUD");
            continue;
        }
        later(Nanos(0), [this, level, display] { showHUD(level, display); });
    }
}

std::shared_ptr<KGDisplaySenderSession> QELBrightness::sessionOn(DisplayID display) const {
    for (const auto& session : service().sessions())
        if (session->captureHooks().virtualDisplayID(*session) == display) return session;
    return nullptr;
}

void QELBrightness::showHUD(double level, DisplayID display) {
    const std::string label =
        QELTexts::englishOrChinese(service().language() == KGDisplaySenderLanguage::chinese)
            .utf8("brightness.hud_label");
    if (!environment_.hud || !environment_.hud->show(level, display, label))
        QELLog::note("[qel] brightness HUD: display " + std::to_string(display) +
                     " is not among this computer's screens");
}

void QELBrightness::later(Nanos delay, std::function<void()> work) {
    std::erase_if(pending_, [](const auto& timer) { return !timer->isActive(); });
    if (delay <= Nanos(0)) {
        runOnNextTurn(this, std::move(work));
        return;
    }
    auto timer = std::make_unique<MainTimer>(clock_);
    timer->startOnce(delay, std::move(work));
    pending_.push_back(std::move(timer));
}

} // namespace lumivane
