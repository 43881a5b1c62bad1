#pragma once
#include "link/QELSecurityState.h"
#include "model/QELDesktopPlaces.h"
#include "model/QELOnlyIMacRules.h"
#include "model/QELPhase.h"
#include "model/QELPictureRules.h"
#include "model/QELStoredChoices.h"
#include "model/QELTexts.h"
#include "platform/Permissions.h"
#include "support/KGDisplayCapturePreset.h"

#include <chrono>
#include <optional>
#include <string>

class QLocale;

namespace lumivane {

// The app layer's shared texts in English or Simplified Chinese, chosen by `zh`, read from the
// language files.
class QELStrings {
public:
    static constexpr const char* appName = "Lumivane";
    static constexpr const char* receiverAppName = "Lumivane Receiver";
    static constexpr const char* appNameChinese = "Lumivane";
    static constexpr const char* receiverAppNameChinese = "Lumivane接收端";
    // The system version the login-items setting is named after; this platform has none, so the
    // shorter, older name is the default.
    static constexpr int kDefaultSystemMajor = 14;

    explicit QELStrings(bool zh, int systemMajor = kDefaultSystemMajor) : zh(zh), systemMajor(systemMajor) {}

    bool zh;
    int systemMajor;
    // What the texts that send a person somewhere on this computer name: an X11 desktop with a
    // tray unless told otherwise.
    QELDesktopPlaces places;

    // The same texts, naming what `here` has.
    QELStrings in(const QELDesktopPlaces& here) const {
        QELStrings out = *this;
        out.places = here;
        return out;
    }

    // The lookup of the language files in this language.
    QELTexts texts() const { return QELTexts::englishOrChinese(zh); }

    // Fills every `token` in `text` with `value`, with a space between a value that begins with an
    // ASCII character and a neighbouring CJK ideograph.
    static std::string place(const std::string& value, const std::string& token, const std::string& text);

    // Texts without arguments.
    std::string aboutApp() const;
    std::string shortcutStillStarting() const;
    std::string permissionTitle() const;
    std::string permissionBody() const;
    std::string permissionRestart() const;
    std::string searchingStep1() const;
    std::string menuBarTipSpoken() const;
    std::string legacyOriginal() const;
    std::string shortcutNoIMac() const;
    std::string openAppMenu() const;
    std::string reconnectingToApply() const;
    // Under the open-at-login switch of a copy that cannot register itself.
    std::string installToOpenAtLogin() const;

    // Phases and their parts.
    std::string status(const QELPhase& phase) const;
    std::string connectingTitle(const std::optional<std::string>& receiverName) const;
    std::string stage(QELStage stage) const;
    std::string connectedTitle(const std::optional<std::string>& receiverName) const;
    // A capture failure with a cause the person can act on is named and advised on by its cause.
    std::string interruptedTitle(QELReason reason, QELFailureCause cause = QELFailureCause::none) const;
    std::string interruptedHint(QELReason reason, bool retrying, bool overNetwork,
                                QELFailureCause cause = QELFailureCause::none) const;
    std::string refused(QELSecurityRefusal refusal) const;
    std::string codeLocked(int64_t seconds) const;

    std::string menuBarHiddenTip() const;
    std::string shortcutPictureNotOffered(KGDisplayCapturePreset preset) const;
    // Why a receiver with a panel `panelWidth` pixels across is not offered the picture.
    std::string pictureRefused(KGDisplayCapturePreset preset, QELPictureRules::Refusal refusal,
                               int panelWidth) const;
    std::string iMacPermissionHint(const std::string& setting) const;
    // This computer's accessibility (sending input) or input monitoring (reading it) that is
    // missing, in this desktop's words (`unanswered`: its service is there but does not answer), and
    // what to do about it.
    std::string thisComputerPermissionMissing(Permissions::Kind kind, bool unanswered = false) const;
    std::string thisComputerPermissionHint(Permissions::Kind kind, bool unanswered = false) const;
    // The main window's page while this computer's screen cannot be shown; `unanswered` where what
    // shows it is there but does not answer.
    std::string permissionTitleFor(bool unanswered) const;
    std::string permissionBodyFor(bool unanswered, bool goesOn = true) const;
    // The receiver's setting, by the receiver's name for it, that is not allowed.
    std::string permissionMissing(const std::string& setting) const;
    std::string inputRoleName(QELInputRole role) const;
    std::string pairedOn(std::chrono::system_clock::time_point date) const;
    // The same with the given locale standing for the system's.
    std::string pairedOn(std::chrono::system_clock::time_point date, const QLocale& current) const;
    std::string forgetFailed(const std::string& receiverName) const;
    // The folder that holds this computer's pairing keys, the home folder written as ~.
    static std::string pairingKeysFolder();
    std::string forgetConfirm(const std::string& receiverName) const;
    std::string liveLine(KGDisplayCapturePreset preset, int fps) const;
    std::string updateAvailableMenu(const std::string& version) const;
    std::string menuConnectTo(const std::string& receiverName) const;
    std::string pictureName(KGDisplayCapturePreset preset) const;

    // The only-receiver checklist.
    std::string onlyIMacSummary(int ready, int total) const;
    // `unanswered`: a row not done because what gives it here is there but does not answer.
    std::string onlyIMacRow(QELOnlyIMacRules::Row row, QELOnlyIMacRules::State state,
                            bool unanswered = false) const;

private:
    std::string onlyIMacSharing(const std::string& setting, QELOnlyIMacRules::State state) const;
    std::string text(std::string_view key, const KGLocalizationStore::Values& values = {}) const;
};

} // namespace lumivane
