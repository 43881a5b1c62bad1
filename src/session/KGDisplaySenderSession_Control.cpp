// The small control messages a session tells its receiver.
#include "session/KGDisplaySenderSession.h"

#include "link/KGMonitorProtocol.h"
#include "link/QELPairingStore.h"
#include "session/KGSessionServices.h"
#include "session/KGSessionText.h"
#include "support/KGLocalizationStore.h"
#include "support/QELLog.h"

namespace lumivane {

namespace {
// A sealed record carries its inner type byte, the payload and a 16-byte tag behind its own type
// byte: 18 bytes more than the payload in the frame's length field.
constexpr size_t kSealedOverhead = 18;

} // namespace

void KGDisplaySenderSession::sendControl(std::vector<uint8_t> packet) {
    if (!qelLink_) return;
    qelLink_->send(std::move(packet), NetContentContext::defaultMessage, true,
                   NetSendCompletion::idempotent());
}

void KGDisplaySenderSession::sendHello() {
    KGMonitorHelloReceiver hello;
    hello.senderName = QELPairingStore::hostName();
    if (hello.senderName.empty()) hello.senderName = "MacBook";
    hello.uiLanguage = std::string(fileCode(language_));
    // Receivers know the picture names in English and Chinese only, which pictureName gives.
    hello.capturePreset = pictureName(capturePreset_, language_);
    hello.captureSource =
        text(captureSource_ == KGDisplayCaptureSource::extendedDesktop ? "sender.source.extended_desktop"
                                                                       : "sender.source.desktop_mirror");
    hello.captureWidth = values(capturePreset_).width;
    hello.captureHeight = values(capturePreset_).height;
    hello.codec = captureHooks_->helloCodecName(*this, capturePreset_, activeProfile_)
                      .value_or(static_cast<int>(capturePreset_) >=
                                        static_cast<int>(KGDisplayCapturePreset::crisp2160p60)
                                    ? "HEVC"
                                    : "H.264");
    hello.receiverRenderer = qelReceiverRenderer_;
    if (auto packet = makeMonitorRecordPacket(hello)) sendControl(std::move(*packet));
}

void KGDisplaySenderSession::sendInputControlModeUpdate() {
    KGMonitorInputControlMode mode;
    mode.mode = std::string(rawValue(inputControlRole_));
    auto packet = makeMonitorRecordPacket(mode);
    if (!packet) return;
    services_->enqueueInputDebugLine("sender send control mode update " + mode.mode + " to " +
                                     logSafeField(receiverIP_));
    sendControl(std::move(*packet));
}

void KGDisplaySenderSession::sendBrightnessUpdate() {
    KGMonitorBrightness brightness;
    brightness.level = brightness_;
    if (auto packet = makeMonitorRecordPacket(brightness)) sendControl(std::move(*packet));
}

void KGDisplaySenderSession::sendVolumeUpdate() {
    if (!audioEnabled() || !audioAddonAvailable()) return;
    KGMonitorVolume volume;
    volume.level = volume_;
    if (auto packet = makeMonitorRecordPacket(volume)) sendControl(std::move(*packet));
}

void KGDisplaySenderSession::sendDisplayTweaks() {
    KGMonitorDisplayTweaks tweaks;
    tweaks.nightShift = nightShiftEnabled_;
    tweaks.trueTone = trueToneEnabled_;
    if (auto packet = makeMonitorRecordPacket(tweaks)) sendControl(std::move(*packet));
}

void KGDisplaySenderSession::sendInputEvent(const KGMonitorInputEvent& event) {
    if (!isConnected_) return;
    sendControl(KGMonitorProtocol::makeInputEventPacket(event));
}

void KGDisplaySenderSession::sendClipboardText(const std::string& text) {
    const std::string sizeClass = clipboardSizeClass(text.size());
    KGMonitorClipboard clipboard;
    clipboard.text = text;
    auto packet = makeMonitorRecordPacket(clipboard);
    if (!packet) return;
    // A packet the receiver would refuse as over-long is not sent at all.
    if (packet->size() - KGMonitorProtocol::kHeaderSize + kSealedOverhead >
        KGMonitorProtocol::kMaxPacketLength) {
        QELLog::note("[qel] clipboard: not sent, " + sizeClass + " is more than a packet can carry");
        return;
    }
    if (!qelLink_) return;
    auto sent = NetSendCompletion::contentProcessed([sizeClass](const std::optional<NetError>& error) {
        if (!error) QELLog::note("[qel] clipboard: sent " + sizeClass + " to the iMac");
    });
    qelLink_->send(std::move(*packet), NetContentContext::defaultMessage, true, std::move(sent));
}

void KGDisplaySenderSession::applyReportedDisplayTweaks(const KGMonitorDisplayTweaks& tweaks) {
    if (nightShiftEnabled_ == tweaks.nightShift && trueToneEnabled_ == tweaks.trueTone) return;
    adoptingReportedTweaks_ = true;
    setNightShiftEnabled(tweaks.nightShift);
    setTrueToneEnabled(tweaks.trueTone);
    adoptingReportedTweaks_ = false;
}

} // namespace lumivane
