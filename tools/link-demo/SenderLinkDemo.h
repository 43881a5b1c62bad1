#pragma once
#include "DemoSession.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lumivane::demo {

// A display session's link alone, driven through a real display session: dial the
// receiver, secure the link (pairing with the code the receiver shows, or resuming a stored
// pairing), say hello, take the receiver's display profile, beat the heartbeat for a while, then
// the person's stop with its teardown. Runs on the main thread.
class SenderLinkDemo : public QObject {
public:
    struct Options {
        std::string host = "127.0.0.1";
        uint16_t port = 54321;
        double streamSeconds = 5.0;
        // What a person types when the receiver asks for the code on its screen; absent cancels.
        TypeCode typeCode;
        Say say = [](const std::string&) {};
    };

    struct Result : DemoLinkResult {
        std::string error; // empty when the person stopped a secured session
    };

    SenderLinkDemo(Options options, std::shared_ptr<QELPairingStore> store);
    ~SenderLinkDemo() override;

    // Calls `done` on the main thread once, when the road has ended.
    void run(std::function<void(const Result&)> done);

private:
    void sessionChanged();
    void personStops();
    void finish(std::string error);

    Options options_;
    std::unique_ptr<KGDisplaySenderSession> session_;
    std::function<void(const Result&)> done_;
    Result result_;
    DemoLinkFollower link_;
    bool dialled_ = false;
    bool stopping_ = false;
    bool finished_ = false;
    MainTimer streamTimer_;
};

} // namespace lumivane::demo
