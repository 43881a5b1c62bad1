#pragma once
#include "DemoSession.h"
#include "ScreenAnimator.h"

#include "platform/DisplaySystem.h"
#include "platform/PowerAssertions.h"
#include "session/KGSessionMedia.h"
#include "support/KGDisplaySenderStatusState.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lumivane::demo {

// The sender's whole road through a real display session: dial the receiver, secure the link
// (pairing with the code the receiver shows, or resuming a stored pairing), take its display
// profile, make the virtual display, capture, encode and stream it for a while, then the person's
// stop with its teardown. The session may also end by itself (the receiver's teardown or close, a
// failed handshake, a capture that does not start); a time limit keeps a silent receiver from
// holding the road forever. Runs on the main thread.
class SenderStreamDemo : public QObject {
public:
    struct Options {
        std::string host = "127.0.0.1";
        uint16_t port = 54321;
        // Streaming time, from the first picture on the wire.
        double streamSeconds = 5.0;
        // Until the first picture; after it, streamSeconds plus this again.
        double startLimitSeconds = 30.0;
        // The code a person reads off the receiver when it asks for one; absent cancels pairing.
        TypeCode typeCode;
        // Mirror the main display instead of extending the desktop with a virtual display.
        bool mirror = false;
        KGDisplayCapturePreset preset = KGDisplayCapturePreset::smooth1080p60;
        KGDisplayCodecPreference codecPreference = KGDisplayCodecPreference::automatic;
        // Draw a moving picture on the virtual display (it shows no application of its own).
        bool animate = true;
        // A 440 Hz tone as the sound, asked for by name; otherwise this computer's sound, or none.
        bool tone = false;
        KGSessionDisplayCapture::Options capture;
        Say say = [](const std::string&) {};
    };

    struct Result : DemoLinkResult {
        bool streamed = false;
        std::string codec;
        uint32_t virtualDisplayID = 0;
        int64_t sentFrames = 0;
        // Empty when the person stopped (or the receiver ended) a session that streamed.
        std::string error;
    };

    SenderStreamDemo(Options options, std::shared_ptr<QELPairingStore> store);
    ~SenderStreamDemo() override;

    // Calls `done` on the main thread once, when the road has ended.
    void run(std::function<void(const Result&)> done);
    KGDisplaySenderSession& session() { return *session_; }
    // The person's stop, now.
    void stopNow() { personStops(""); }

private:
    void sessionChanged();
    void personStops(std::string error);
    void finish(std::string error);

    Options options_;
    std::unique_ptr<KGDisplaySenderSession> session_;
    std::shared_ptr<KGSessionDisplayCapture> capture_;
    ScreenAnimator animator_;
    std::function<void(const Result&)> done_;
    Result result_;
    DemoLinkFollower link_;
    KGDisplaySenderStatusState::Case lastStatus_ = KGDisplaySenderStatusState::Case::ready;
    bool dialled_ = false;
    bool animating_ = false;
    bool stopping_ = false;
    bool finished_ = false;
    std::string stopError_;
    MainTimer streamTimer_;
    MainTimer limitTimer_;
    MainTimer stopLimit_;
};

} // namespace lumivane::demo
