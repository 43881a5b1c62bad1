#pragma once
#include "link/KGMonitorCursorImage.h"
#include "link/KGMonitorRecords.h"
#include "platform/Clock.h"
#include "platform/EventSystem.h"
#include "platform/MainThread.h"
#include "session/KGReceiverPointerSource.h"
#include "support/KGStreamSettings.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace lumivane {

// The session's pointer overlay for the receiver: either the main thread samples the pointer
// 120 times a second and sends a cursor record when it moved or changed, or, when the receiver
// draws the pointer pictures itself, the pointer source thread sends the positions and the main
// thread sends each new picture (0x39) 30 times a second at most, under a new id. Main thread.
class KGPointerRelay {
public:
    static constexpr Nanos kCursorInterval = Nanos(1'000'000'000 / 120);
    static constexpr Nanos kPictureInterval = Nanos(1'000'000'000 / 30);

    struct Host {
        std::function<bool()> isConnected;
        std::function<bool()> isStreaming;
        std::function<bool()> inputRelayActive;
        std::function<bool()> receiverDrawsPointer;
        std::function<bool()> largeCursor;
        std::function<KGInputControlRole()> inputControlRole;
        // The stream size of the capture preset.
        std::function<std::pair<int64_t, int64_t>()> frameSize;
        std::function<std::optional<EventRect>(uint32_t displayID)> displayBounds;
        // Sends over the session's current link; empty when there is none.
        std::function<KGReceiverPointerSource::SendPacket()> sender;
    };

    KGPointerRelay(Host host, std::shared_ptr<EventSystem> events, Clock& clock = Clock::system());
    ~KGPointerRelay();
    KGPointerRelay(const KGPointerRelay&) = delete;
    KGPointerRelay& operator=(const KGPointerRelay&) = delete;

    void startCursorUpdates(uint32_t displayID);
    void stopCursorUpdates();
    void sendCursorUpdateIfNeeded(bool force);
    void sendHiddenCursorPacketIfNeeded();
    int64_t getCurrentCursorType();
    void startReceiverDrawnPointer(uint32_t displayID);
    void sendPointerPictureIfChanged();

    uint32_t cursorDisplayID() const { return cursorDisplayID_; }
    const std::optional<KGMonitorCursor>& lastCursorPacket() const { return lastCursorPacket_; }
    uint32_t pointerImageID() const { return pointerImageID_; }
    void setPointerImageID(uint32_t id) { pointerImageID_ = id; }
    KGReceiverPointerSource* pointerSource() const { return pointerSource_.get(); }
    bool cursorTimerActive() const { return cursorTimer_.isActive(); }
    bool pictureTimerActive() const { return pointerImageTimer_.isActive(); }

private:
    bool call(const std::function<bool()>& f) const { return f && f(); }
    std::pair<int64_t, int64_t> frameSize() const {
        return host_.frameSize ? host_.frameSize() : std::pair<int64_t, int64_t>{0, 0};
    }
    void sendRecord(const KGMonitorCursor& record);

    Host host_;
    std::shared_ptr<EventSystem> events_;
    Clock& clock_;
    MainTimer cursorTimer_;
    MainTimer pointerImageTimer_;
    uint32_t cursorDisplayID_ = 0;
    std::optional<KGMonitorCursor> lastCursorPacket_;
    std::unique_ptr<KGReceiverPointerSource> pointerSource_;
    uint32_t pointerImageID_ = 0;
    std::optional<KGMonitorCursorImage> lastPointerPicture_;
    std::optional<uint64_t> lastCheckedCursor_;
    int64_t lastCheckedCursorType_ = 0;
    std::shared_ptr<KGPointerRelay*> alive_ = std::make_shared<KGPointerRelay*>(this);
};

} // namespace lumivane
