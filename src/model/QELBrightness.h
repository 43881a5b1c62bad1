#pragma once
#include "model/QELBrightnessHUDPort.h"
#include "model/QELBrightnessRules.h"
#include "platform/Clock.h"
#include "platform/KeyGrab.h"
#include "platform/MainThread.h"

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace lumivane {

class DisplaySystem;
class EventSystem;
class KGDisplaySenderService;
class KGDisplaySenderSession;
class Permissions;
class SystemSettings;
class UserDefaults;

// The receiver's brightness from this computer: F1 and F2 (and the brightness keys) while the
// pointer is on a receiver's virtual display, and the automation's "brightness" URL action. The
// keys are taken from the desktop only while they are meant for a receiver. Main thread only.
class QELBrightness : public QObject {
    Q_OBJECT
public:
    // `unavailable`: this desktop lets no program take keys (no X display), whatever the choice.
    enum class KeysState { off, needsPermission, on, unavailable };
    static constexpr const char* kKeysChoiceKey = "qel.brightnessKeys";
    static constexpr uint16_t kF1 = 122;
    static constexpr uint16_t kF2 = 120;
    static constexpr uint16_t kBrightnessUp = 144;
    static constexpr uint16_t kBrightnessDown = 145;
    static constexpr Nanos kScreenSettleDelay = std::chrono::seconds(1);
    static constexpr Nanos kPermissionPollInterval = std::chrono::seconds(1);
    static constexpr Nanos kPermissionPollLimit = std::chrono::seconds(180);
    static constexpr Nanos kAuxKeyWindow = std::chrono::milliseconds(500);
    static constexpr Nanos kKeyDownDelay = std::chrono::milliseconds(60);
    // How often the pointer is looked at while a receiver's display is online: the keys are taken
    // only while it is on one.
    static constexpr Nanos kPointerPollInterval = std::chrono::milliseconds(50);

    // Each absent member means the process-wide one.
    struct Environment {
        KGDisplaySenderService* service = nullptr;
        Clock* clock = nullptr;
        std::shared_ptr<UserDefaults> defaults;
        std::shared_ptr<Permissions> permissions;
        std::shared_ptr<DisplaySystem> displays;
        std::shared_ptr<EventSystem> events;
        std::shared_ptr<SystemSettings> systemSettings;
        std::shared_ptr<QELBrightnessHUDPort> hud; // none: no HUD is shown
        std::function<std::unique_ptr<KeyGrab>(std::function<void(const GrabbedKeyEvent&)>)> makeKeyGrab;
    };

    QELBrightness();
    explicit QELBrightness(Environment environment);
    ~QELBrightness() override;

    static QELBrightness& shared();

    // Once: hands the automation its "brightness" action, follows screen changes, then update().
    // `hud` (when given) becomes the HUD first.
    void start(std::shared_ptr<QELBrightnessHUDPort> hud = nullptr);
    void setKeysEnabled(bool enabled);
    void openAccessibilitySettings();
    void handleURL(const std::map<std::string, std::string>& params);

    KeysState keysState() const;
    bool accessibilityTrusted() const { return accessibilityTrusted_; }
    // Without it: what gives it is there but does not answer (GNOME's compositor while it hangs),
    // asked afresh.
    bool accessibilityUnanswered() const;
    std::optional<bool> storedChoice() const { return storedChoice_; }
    bool watchingKeys() const { return watchingKeys_; }
    bool permissionPollRunning() const { return permissionPoll_.isActive(); }
    // The keys are taken from the desktop now.
    bool holdingKeys() const { return grab_ && grab_->holding(); }
    // Another program held one of the keys at the last try: they do not reach the receiver.
    bool keysTakenElsewhere() const { return grabRefused_; }

    // Decides again whether to watch the keys.
    void update();

Q_SIGNALS:
    void changed();

private:
    // Said in the log where this desktop lets no program take keys.
    static constexpr const char* kNoKeysHere =
        "[qel] brightness keys: no key watch: this desktop lets no "
        "program take keys (no X display); they stay with this computer";

    KGDisplaySenderService& service() const;
    bool readAccessibility() const;
    void waitForPermission();
    void installWatch();
    void removeWatch();
    void followPointer();
    void handleKey(const GrabbedKeyEvent& event);
    void press(QELBrightnessRules::Key key, bool fine, DisplayID display);
    void showHUD(double level, DisplayID display);
    std::set<DisplayID> ownDisplays() const;
    std::optional<DisplayID> displayUnderPointer() const;
    std::shared_ptr<KGDisplaySenderSession> sessionOn(DisplayID display) const;
    void later(Nanos delay, std::function<void()> work);

    Environment environment_;
    Clock& clock_;
    bool accessibilityTrusted_ = false;
    bool keysUnavailable_ = false;
    std::optional<bool> storedChoice_;
    bool watchingKeys_ = false;
    bool started_ = false;
    MainTimer permissionPoll_;
    Nanos permissionDeadline_{0};
    MainTimer pointerPoll_;
    std::unique_ptr<KeyGrab> grab_;
    bool grabRefused_ = false;
    // A grab was tried since the pointer came onto a receiver's display.
    bool triedThisVisit_ = false;
    std::set<uint16_t> takenKeyCodes_;
    // X has no auxiliary-key events: this stays 0, so the brightness keys always step after the
    // short wait that gives way to one.
    Nanos lastAuxKeyUptime_{0};
    std::vector<std::unique_ptr<MainTimer>> pending_;
};

} // namespace lumivane
