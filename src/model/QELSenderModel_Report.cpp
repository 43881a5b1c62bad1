#include "model/QELDesktopWords.h"
#include "model/QELSenderModel.h"
#include "model/QELStateText.h"

#include "LumivaneVersion.h"
#include "platform/Clock.h"
#include "platform/Pasteboard.h"
#include "platform/SystemSettings.h"
#include "platform/UnifiedLog.h"
#include "service/KGDisplaySenderService.h"
#include "support/KGLocalizationStore.h"
#include "support/QELLog.h"
#include "support/QELLogExport.h"

#include <QDateTime>
#include <QSysInfo>

#include <cstdio>

namespace lumivane {

namespace {

std::string orQuestionMark(const char* value) {
    return value && *value ? std::string(value) : std::string("?");
}

std::string trueOrFalse(bool value) {
    return value ? "true" : "false";
}

// The ISO 8601 form of a wall-clock time in UTC, to the second ("2026-12-14T20:39:27Z").
std::string iso8601(std::chrono::system_clock::time_point date) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count();
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODate).toStdString();
}

std::string operatingSystemLine() {
    return logSafeField(QSysInfo::prettyProductName().toStdString()) + " (kernel " +
           logSafeField(QSysInfo::kernelVersion().toStdString()) + ")";
}

QELReceiverFacts safeFacts(const KGDiscoveredReceiver& r) {
    // Every field is the receiver's own advertisement.
    return QELReceiverFacts{logSafeField(r.receiverName),  logSafeField(r.version),
                            r.supportsHEVCDecode,          logSafeField(r.panelSummary),
                            logSafeField(r.thunderboltIP), logSafeField(r.receiverModel),
                            logSafeField(r.receiverOS)};
}

std::string sessionLine(const KGDisplaySenderSession& s) {
    return "Session: status=" + logSafeField(s.statusText()) + " transport=" +
           std::string(s.transportKind() == KGTransportKind::networkLink ? "networkLink"
                                                                         : "thunderboltBridge") +
           " preset=" + std::string(rawValue(s.capturePreset())) + " source=" +
           std::string(s.captureSource() == KGDisplayCaptureSource::extendedDesktop ? "extendedDesktop"
                                                                                    : "desktopMirror") +
           " codec=" +
           std::string(s.codecPreference() == KGDisplayCodecPreference::h264   ? "h264"
                       : s.codecPreference() == KGDisplayCodecPreference::hevc ? "hevc"
                                                                               : "automatic") +
           " renderMatching=" + trueOrFalse(s.matchRenderToStream());
}

std::string choicesLine(const QELSenderModel& model) {
    const char* sound = model.sound() == QELSound::onlyIMac ? "onlyIMac"
                        : model.sound() == QELSound::both   ? "both"
                                                            : "onlyThisMac";
    const char* input = model.inputRole() == QELInputRole::macControlsIMac   ? "macControlsIMac"
                        : model.inputRole() == QELInputRole::iMacControlsMac ? "iMacControlsMac"
                                                                             : "off";
    return "Lumivane: picture=" + std::string(rawValue(model.picture())) + " sound=" + sound +
           " mode=" + (model.displayMode() == QELDisplayMode::mirror ? "mirror" : "extended") +
           " autoConnect=" + trueOrFalse(model.autoConnect()) +
           " login=" + trueOrFalse(model.launchAtLogin()) + " input=" + input +
           " rendering=" + (model.rendering(model.receiverKey()) == QELRendering::metal ? "metal" : "opengl");
}

} // namespace

std::string QELSenderModel::diagnosticReportHeader() const {
    std::vector<std::string> lines;
    lines.push_back("Lumivane " + orQuestionMark(LUMIVANE_VERSION_STRING) + " (" +
                    orQuestionMark(LUMIVANE_BUILD_STRING) + ")");
    lines.push_back(operatingSystemLine());
    lines.push_back(QELLogExport::thisComputerLine(QELLogExport::sysctlString("hw.model").value_or(""),
                                                   QELLogExport::machineArchitecture(), false));
    lines.push_back("Date " + iso8601(clock_->wall()));
    lines.emplace_back();
    lines.push_back("Phase: " + logSafeField(phase_.logName()));
    if (service_) {
        for (const auto& receiver : service_->discoveredReceivers())
            lines.push_back(QELLogExport::receiverLine(safeFacts(receiver)));
        lines.push_back("Network Link add-on: " + trueOrFalse(networkLinkEnabled()) +
                        ", audio add-on: " + trueOrFalse(capabilityEnabled("audio-relay")) +
                        ", input add-on: " + trueOrFalse(capabilityEnabled("input-dockstation")));
    }
    if (const auto* s = session()) {
        lines.push_back(sessionLine(*s));
        lines.push_back("Capture: " + logSafeField(s->captureDisplayText()) + " \xC2\xB7 " +
                        logSafeField(s->displayStateText()));
        if (const auto result = s->cableTestResult()) {
            char text[64];
            std::snprintf(text, sizeof text, "Cable test: %.2f Gbit/s", *result);
            lines.emplace_back(text);
        }
        lines.push_back("Security: " + logSafeField(textualForm(s->qelSecurity())));
    }
    lines.push_back(choicesLine(*this));
    lines.emplace_back();
    lines.emplace_back("Log (last 30 minutes):");

    std::string header;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) header += '\n';
        header += lines[i];
    }
    return header;
}

std::vector<QELSenderModel::Check> QELSenderModel::checks(const std::vector<KGConfigurationCheck>& results,
                                                          KGDisplaySenderLanguage language,
                                                          const QELDesktopPlaces& places) {
    // The app layer speaks only English and Chinese.
    const auto textLanguage = language == KGDisplaySenderLanguage::chinese ? KGDisplaySenderLanguage::chinese
                                                                           : KGDisplaySenderLanguage::english;
    auto& store = KGLocalizationStore::shared();
    std::vector<Check> rows;
    rows.reserve(results.size());
    for (const auto& result : results) {
        Check row;
        row.id = result.id;
        if (result.state == KGConfigurationCheckState::passed) row.passed = true;
        if (result.state == KGConfigurationCheckState::attention) row.passed = false;
        row.title = store.string(result.titleKey, textLanguage, result.values);
        row.detail =
            store.string(QELDesktopWords::setupCheckDetail(places, result), textLanguage, result.values);
        row.opensPermissions = KGConfigurationDiagnostics::sendsToPermissions(result);
        rows.push_back(std::move(row));
    }
    return rows;
}

bool QELSenderModel::openShortcuts() {
    // The program's shortcuts are its intents: the keyboard settings are where a person binds them.
    const bool opened = SystemSettings::shared()->open(SettingsPage::keyboardShortcuts);
    QELLog::note(opened
                     ? "[qel] opened the keyboard shortcut settings beside the shortcut commands"
                     : "[qel] no keyboard shortcut settings on this desktop: showing the shortcut commands");
    return opened;
}

void QELSenderModel::copyText(const std::string& text) {
    if (auto pasteboard = Pasteboard::shared()) pasteboard->setString(text);
}

} // namespace lumivane
