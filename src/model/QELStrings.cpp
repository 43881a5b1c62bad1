#include "model/QELStrings.h"

#include "model/QELDesktopWords.h"
#include "model/QELTexts.h"
#include "platform/Paths.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace lumivane {

namespace {

// CJK Unified Ideographs all lie in the basic plane: one UTF-16 unit each.
bool isCJKIdeograph(const QString& text, qsizetype index) {
    if (index < 0 || index >= text.size()) return false;
    const char16_t unit = text.at(index).unicode();
    return unit >= 0x4E00 && unit <= 0x9FFF;
}

} // namespace

std::string QELStrings::place(const std::string& value, const std::string& token, const std::string& text) {
    const bool asciiValue = !value.empty() && static_cast<unsigned char>(value.front()) < 128;
    const QString v = QString::fromStdString(value);
    const QString t = QString::fromStdString(token);
    QString result = QString::fromStdString(text);
    if (t.isEmpty()) return text;
    qsizetype from = 0;
    for (qsizetype at; (at = result.indexOf(t, from, Qt::CaseSensitive)) >= 0;) {
        const qsizetype after = at + t.size();
        const bool spaceBefore = asciiValue && isCJKIdeograph(result, at - 1);
        const bool spaceAfter = asciiValue && isCJKIdeograph(result, after);
        const QString filled = (spaceBefore ? QStringLiteral(" ") : QString()) + v +
                               (spaceAfter ? QStringLiteral(" ") : QString());
        result.replace(at, t.size(), filled);
        from = at + filled.size();
    }
    return result.toStdString();
}

std::string QELStrings::text(std::string_view key, const KGLocalizationStore::Values& values) const {
    return QELTexts::englishOrChinese(zh).utf8(key, values);
}

std::string QELStrings::aboutApp() const {
    return text("app.about");
}

std::string QELStrings::shortcutStillStarting() const {
    return text("app.shortcut.still_starting");
}

std::string QELStrings::permissionTitle() const {
    return permissionTitleFor(false);
}

std::string QELStrings::permissionBody() const {
    return permissionBodyFor(false);
}

std::string QELStrings::permissionTitleFor(bool unanswered) const {
    return text(QELDesktopWords::screenPermissionTitle(places, unanswered));
}

std::string QELStrings::permissionBodyFor(bool unanswered, bool goesOn) const {
    return text(QELDesktopWords::screenPermissionBody(places, unanswered, goesOn));
}

std::string QELStrings::permissionRestart() const {
    return text("app.permission.restart");
}

std::string QELStrings::searchingStep1() const {
    return text("app.searching.step1");
}

std::string QELStrings::menuBarTipSpoken() const {
    return text("app.menu_bar_tip.spoken");
}

std::string QELStrings::legacyOriginal() const {
    return text("app.legacy.original");
}

std::string QELStrings::shortcutNoIMac() const {
    return text("app.shortcut.no_receiver");
}

std::string QELStrings::openAppMenu() const {
    return text("app.open_app_menu");
}

std::string QELStrings::reconnectingToApply() const {
    return text("app.reconnecting_to_apply");
}

std::string QELStrings::menuBarHiddenTip() const {
    return text("app.menu_bar_hidden_tip");
}

std::string QELStrings::shortcutPictureNotOffered(KGDisplayCapturePreset preset) const {
    return text("app.picture.not_offered", {{"picture", pictureName(preset)}});
}

std::string QELStrings::pictureRefused(KGDisplayCapturePreset preset, QELPictureRules::Refusal refusal,
                                       int panelWidth) const {
    const std::string name = pictureName(preset);
    switch (refusal) {
    case QELPictureRules::Refusal::panelTooSmall:
        return text("app.picture.panel_too_small",
                    {{"picture", name}, {"width", std::to_string(panelWidth)}});
    case QELPictureRules::Refusal::needsHEVC:
        return text("app.picture.needs_hevc", {{"picture", name}});
    case QELPictureRules::Refusal::notInMenu:
        break;
    }
    return shortcutPictureNotOffered(preset);
}

std::string QELStrings::iMacPermissionHint(const std::string& setting) const {
    return text("app.permission.receiver_hint", {{"setting", setting}});
}

std::string QELStrings::thisComputerPermissionMissing(Permissions::Kind kind, bool unanswered) const {
    return text(QELDesktopWords::thisComputerPermissionMissing(places, kind, unanswered));
}

std::string QELStrings::thisComputerPermissionHint(Permissions::Kind kind, bool unanswered) const {
    return text(QELDesktopWords::thisComputerPermissionHint(places, kind, unanswered));
}

std::string QELStrings::permissionMissing(const std::string& setting) const {
    return text("app.permission.missing", {{"setting", setting}});
}

std::string QELStrings::inputRoleName(QELInputRole role) const {
    switch (role) {
    case QELInputRole::off:
        return text("app.input_role.off");
    case QELInputRole::macControlsIMac:
        return text("app.input_role.this_computer_controls_receiver");
    case QELInputRole::iMacControlsMac:
        return text("app.input_role.receiver_controls_this_computer");
    }
    return {};
}

std::string QELStrings::pairedOn(std::chrono::system_clock::time_point date) const {
    return pairedOn(date, QLocale::system());
}

std::string QELStrings::pairedOn(std::chrono::system_clock::time_point date, const QLocale& current) const {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count();
    const QDate day = QDateTime::fromSecsSinceEpoch(seconds).date(); // local time zone
    QString formatted;
    if (zh) {
        const QString region = QLocale::territoryToCode(current.territory());
        const QLocale chinese(QStringLiteral("zh_Hans_") +
                              (region.isEmpty() ? QStringLiteral("CN") : region));
        formatted = chinese.toString(day, QStringLiteral("yyyy年M月d日"));
        return text("app.paired_on", {{"date", formatted.toStdString()}});
    }
    // The abbreviated date: the locale's long form without the weekday, with short month names.
    QString format = current.dateFormat(QLocale::LongFormat);
    format.remove(QStringLiteral("dddd, ")).remove(QStringLiteral("dddd "));
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    formatted = current.toString(day, format);
    return text("app.paired_on", {{"date", formatted.toStdString()}});
}

std::string QELStrings::forgetFailed(const std::string& receiverName) const {
    return text("app.forget.failed", {{"name", receiverName}, {"folder", pairingKeysFolder()}});
}

std::string QELStrings::pairingKeysFolder() {
    const std::string folder = paths::keychainDir().string();
    const std::string home = paths::homeDir().string();
    if (home.size() > 1 && folder.starts_with(home + "/")) return "~" + folder.substr(home.size());
    return folder;
}

std::string QELStrings::forgetConfirm(const std::string& receiverName) const {
    return text("app.forget.confirm", {{"name", receiverName}});
}

std::string QELStrings::liveLine(KGDisplayCapturePreset preset, int fps) const {
    using P = KGDisplayCapturePreset;
    std::string label;
    switch (preset) {
    case P::standard1080p:
    case P::smooth1080p60:
        label = "1080p";
        break;
    case P::standard1440p:
    case P::smooth1440p60:
        label = "1440p";
        break;
    case P::smooth1800p60:
        label = "1800p";
        break;
    case P::crisp2160p60:
    case P::retina4k60:
        label = "4K";
        break;
    case P::native45k60:
        label = "4.5K";
        break;
    case P::native5k:
    case P::native5k60Experimental:
        label = "5K";
        break;
    }
    if (fps <= 0) return label;
    const std::string rate = std::to_string(std::min(fps, 60));
    return label + " · " + text("app.live_line.rate", {{"rate", rate}});
}

std::string QELStrings::updateAvailableMenu(const std::string& version) const {
    return text("app.update_available_menu", {{"version", version}});
}

std::string QELStrings::menuConnectTo(const std::string& receiverName) const {
    return text("app.menu_connect_to", {{"name", receiverName}});
}

std::string QELStrings::pictureName(KGDisplayCapturePreset preset) const {
    return lumivane::pictureName(preset,
                                 zh ? KGDisplaySenderLanguage::chinese : KGDisplaySenderLanguage::english);
}

} // namespace lumivane

namespace lumivane {

// A copy that is not installed cannot open at login; this desktop has no Applications folder to
// move it into.
std::string QELStrings::installToOpenAtLogin() const {
    return text("app.install_to_open_at_login");
}

} // namespace lumivane
