#pragma once
#include "platform/AudioCapture.h"
#include "platform/EventSystem.h"
#include "session/KGAuxiliaryAudio.h"
#include "session/KGCableTest.h"
#include "session/KGInputInjector.h"
#include "session/KGPointerRelay.h"
#include "session/KGSessionCaptureHooks.h"
#include "session/KGSoundRelay.h"

#include <QPointer>

#include <memory>

namespace lumivane {

class KGDisplaySenderSession;

// The session's sound, pointer, inbound input and cable test, laid over its display and capture
// hooks: input events, the input-control role, releasing injected input and the cable test's
// display profile are handled here; everything is then handed on to the inner hooks (the display
// and capture work), which reach the sound path and the pointer relay through this object.
class KGSessionInputSoundHooks final : public KGSessionCaptureHooks {
public:
    static constexpr const char* kReceiverDrawnPointerKey = "qv.kgdisplaysender.receiverDrawnPointer";

    // Installs itself on `session` over `inner` (none: hooks that do nothing); no event stand-in
    // means the process-wide one.
    static std::shared_ptr<KGSessionInputSoundHooks>
    install(KGDisplaySenderSession& session, std::shared_ptr<KGSessionCaptureHooks> inner = nullptr,
            std::shared_ptr<EventSystem> events = nullptr);
    // The hooks installed on `session`, or none.
    static KGSessionInputSoundHooks* of(KGDisplaySenderSession& session);

    KGSessionInputSoundHooks(KGDisplaySenderSession& session, std::shared_ptr<KGSessionCaptureHooks> inner,
                             std::shared_ptr<EventSystem> events);
    ~KGSessionInputSoundHooks() override;

    // A cable test starts only when none runs, the session is not connected and has an address.
    static void startCableTest(KGDisplaySenderSession& session);
    // The receiver draws the pointer: the profile offers pointer pictures and the user default
    // does not turn it off (a value that is not a Boolean counts as absent).
    bool receiverDrawsPointer() const;

    KGInputInjector& injector() { return *injector_; }
    KGPointerRelay& pointerRelay() { return *pointerRelay_; }
    KGSoundRelay& soundRelay() { return *soundRelay_; }
    KGAuxiliaryAudio& auxiliaryAudio() { return *auxiliaryAudio_; }
    KGSessionCaptureHooks& inner() { return *inner_; }

    // Where the pointer overlay and the cursor packets take a display's bounds from; by default
    // the event stand-in's main display.
    void setDisplayBounds(std::function<std::optional<EventRect>(uint32_t displayID)> bounds);
    // Where the injector reports the modifiers it holds for the receiver (the session's local
    // pointer modifier bridge); none: nowhere.
    void setModifierBridge(std::function<void(uint64_t flags)> bridge) {
        modifierBridge_ = std::move(bridge);
    }
    // The cable test's sizes (tests and tools shorten it).
    void setCableTestOptions(KGCableTest::Options options) { cableTestOptions_ = std::move(options); }

    // KGSessionCaptureHooks
    void handleDisplayProfile(KGDisplaySenderSession&, const KGMonitorDisplayProfile&) override;
    void persistArrangement(KGDisplaySenderSession& s) override { inner_->persistArrangement(s); }
    void stopCapture(KGDisplaySenderSession&) override;
    void releaseInjectedInput(KGDisplaySenderSession&) override;
    void destroyVirtualDisplay(KGDisplaySenderSession& s) override { inner_->destroyVirtualDisplay(s); }
    void applyIncomingInputEvent(KGDisplaySenderSession&, const KGMonitorInputEvent&,
                                 std::span<const uint8_t> payload) override;
    void switchSpace(KGDisplaySenderSession&, int direction) override;
    void inputControlRoleChanged(KGDisplaySenderSession&, KGInputControlRole oldRole) override;
    void screensWoke(KGDisplaySenderSession& s) override { inner_->screensWoke(s); }
    std::optional<std::string>
    helloCodecName(KGDisplaySenderSession& s, KGDisplayCapturePreset preset,
                   const std::optional<KGMonitorDisplayProfile>& profile) override {
        return inner_->helloCodecName(s, preset, profile);
    }
    std::optional<int64_t> sentFrames(KGDisplaySenderSession& s) override { return inner_->sentFrames(s); }
    std::optional<KGStreamDiagnostics> diagnosticsSnapshot(KGDisplaySenderSession& s) override {
        return inner_->diagnosticsSnapshot(s);
    }
    uint32_t virtualDisplayID(const KGDisplaySenderSession& s) const override {
        return inner_->virtualDisplayID(s);
    }
    std::string virtualDisplayName(const KGDisplaySenderSession& s) const override {
        return inner_->virtualDisplayName(s);
    }
    std::vector<uint32_t> onlineDisplayIDs() const override { return inner_->onlineDisplayIDs(); }

    // Overlay rule of the captured picture: the pointer is drawn by the receiver, not captured.
    bool hidesPointerInCapture(KGInputControlRole role) const;
    void applyCursorOverlayMode();

private:
    void performCableTest(KGDisplaySenderSession& session);
    std::shared_ptr<QELSecureLink> currentLink() const;

    QPointer<KGDisplaySenderSession> session_;
    std::shared_ptr<KGSessionCaptureHooks> inner_;
    std::shared_ptr<EventSystem> events_;
    std::function<std::optional<EventRect>(uint32_t)> displayBounds_;
    std::unique_ptr<KGInputInjector> injector_;
    std::function<void(uint64_t flags)> modifierBridge_;
    std::unique_ptr<KGPointerRelay> pointerRelay_;
    std::unique_ptr<KGSoundRelay> soundRelay_;
    std::unique_ptr<KGAuxiliaryAudio> auxiliaryAudio_;
    std::shared_ptr<KGCableTest> cableTest_;
    KGCableTest::Options cableTestOptions_;
    // The link the sound path reads off the main thread, copied under its lock.
    mutable std::mutex linkLock_;
    std::shared_ptr<QELSecureLink> soundLink_;
};

} // namespace lumivane
