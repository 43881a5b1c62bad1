#include "session/KGSessionMedia.h"

#include "session/KGDisplaySenderSession.h"

#include <QPointer>

namespace lumivane {

KGSessionMedia KGSessionMedia::install(KGDisplaySenderSession& session,
                                       KGSessionDisplayCapture::Options options,
                                       std::shared_ptr<EventSystem> events) {
    KGSessionMedia media;
    media.display = KGSessionDisplayCapture::install(session, std::move(options));
    media.inputSound = KGSessionInputSoundHooks::install(session, media.display, std::move(events));

    // The companions hold the layer above weakly: the session owns both through its hooks.
    std::weak_ptr<KGSessionInputSoundHooks> weak = media.inputSound;
    QPointer<KGDisplaySenderSession> weakSession(&session);
    KGSessionDisplayCapture::Companions companions;
    companions.startCursorUpdates = [weak](uint32_t displayID) {
        if (auto hooks = weak.lock()) hooks->pointerRelay().startCursorUpdates(displayID);
    };
    companions.stopCursorUpdates = [weak] {
        if (auto hooks = weak.lock()) hooks->pointerRelay().stopCursorUpdates();
    };
    companions.startSoundCapture = [weak](uint32_t displayID, uint64_t epoch) {
        if (auto hooks = weak.lock()) hooks->auxiliaryAudio().captureStarted(displayID, epoch);
    };
    companions.hidesPointerInCapture = [weak, weakSession] {
        auto hooks = weak.lock();
        return hooks && weakSession && hooks->hidesPointerInCapture(weakSession->inputControlRole());
    };
    media.display->setCompanions(std::move(companions));
    return media;
}

} // namespace lumivane
