// A display session against the project's test receiver on loopback, with the service side
// faked, power signals driven by the test and the connection log captured.
#pragma once
#include "TestReceiver.h"
#include "link/QELPairingStore.h"
#include "platform/sim/MemoryUnifiedLog.h"
#include "platform/sim/SimPowerEvents.h"
#include "session/KGDisplaySenderSession.h"
#include "session/KGSessionServices.h"
#include "testing/EventLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumivane::sessiontest {

using namespace std::chrono_literals;

// What the session asks of the service side, recorded.
class FakeSessionServices : public KGSessionServices {
public:
    std::vector<KGSessionReceiverInfo> receivers;
    std::vector<KGSessionIPv4Interface> interfaces;
    std::vector<std::string> suspendReasons;
    std::vector<std::pair<std::string, std::string>> bridgeAddresses;
    std::vector<std::string> pasteboard;
    std::vector<std::string> inputDebugLines;
    bool detailed = false;

    std::vector<KGSessionReceiverInfo> discoveredReceivers() const override { return receivers; }
    std::vector<KGSessionIPv4Interface> currentIPv4Interfaces() const override { return interfaces; }
    void rememberBridgeAddress(const std::string& address, const std::string& identity) override {
        bridgeAddresses.emplace_back(address, identity);
    }
    void suspendAutomaticReconnect(const std::string& reason) override { suspendReasons.push_back(reason); }
    bool inputDebugDetailed() const override { return detailed; }
    void enqueueInputDebugLine(const std::string& line) override { inputDebugLines.push_back(line); }
    void putOnPasteboard(std::string text, const std::string&) override {
        pasteboard.push_back(std::move(text));
    }
};

// Records the moments the session hands to its display and capture work.
class RecordingCaptureHooks : public KGSessionCaptureHooks {
public:
    std::vector<std::string> calls;
    std::vector<KGMonitorInputEvent> inputEvents;
    std::vector<int> spaces;
    std::optional<int64_t> frames;

    void handleDisplayProfile(KGDisplaySenderSession&, const KGMonitorDisplayProfile&) override {
        calls.push_back("profile");
    }
    void persistArrangement(KGDisplaySenderSession&) override { calls.push_back("persist"); }
    void stopCapture(KGDisplaySenderSession&) override { calls.push_back("stopCapture"); }
    void releaseInjectedInput(KGDisplaySenderSession&) override { calls.push_back("release"); }
    void destroyVirtualDisplay(KGDisplaySenderSession&) override { calls.push_back("destroy"); }
    void applyIncomingInputEvent(KGDisplaySenderSession&, const KGMonitorInputEvent& event,
                                 std::span<const uint8_t>) override {
        inputEvents.push_back(event);
    }
    void switchSpace(KGDisplaySenderSession&, int direction) override { spaces.push_back(direction); }
    void screensWoke(KGDisplaySenderSession&) override { calls.push_back("screensWoke"); }
    std::optional<int64_t> sentFrames(KGDisplaySenderSession&) override { return frames; }
    size_t count(const std::string& call) const { return std::count(calls.begin(), calls.end(), call); }
};

// The unified log while it lives: connection lines, "[qel]" notes and plain lines.
class SessionLogCapture {
public:
    SessionLogCapture() : previous_(UnifiedLog::sharedPointer()) { UnifiedLog::setShared(log_); }
    ~SessionLogCapture() { UnifiedLog::setShared(previous_); }
    SessionLogCapture(const SessionLogCapture&) = delete;
    SessionLogCapture& operator=(const SessionLogCapture&) = delete;

    std::vector<std::string> connectionLines() const { return lines("com.kestrelgate.sender"); }
    std::vector<std::string> notes() const { return lines("com.vellacor.lumivane"); }
    std::vector<std::string> plainLines() const { return lines(""); }
    size_t count(const std::vector<std::string>& lines, const std::string& fragment) const;

private:
    std::vector<std::string> lines(const std::string& subsystem) const {
        std::vector<std::string> out;
        for (const auto& entry : log_->all())
            if (entry.subsystem == subsystem) out.push_back(entry.message);
        return out;
    }
    std::shared_ptr<MemoryUnifiedLog> log_ = std::make_shared<MemoryUnifiedLog>();
    std::shared_ptr<UnifiedLog> previous_;
};

// Runs the main thread's events until the condition holds or the time is up.
inline bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s) {
    return testkit::spinUntil(condition, timeout);
}
// Runs the main thread's events for a while.
inline void spin(std::chrono::milliseconds duration) {
    testkit::spinFor(duration);
}

class SessionFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the test receiver (on the product's port where the test has a network of its own).
    void startReceiver(testreceiver::TestReceiverOptions options = {});
    testreceiver::TestReceiverOptions receiverOptions() const;
    // A session aimed at the receiver over loopback.
    std::unique_ptr<KGDisplaySenderSession>
    makeSession(KGDisplaySenderLanguage language = KGDisplaySenderLanguage::english, Clock* clock = nullptr);
    KGDisplaySenderSession::Environment environment(Clock* clock = nullptr) const;

    // Dials and pairs with the code the receiver shows (or resumes); true once encrypted.
    bool connectSecured(KGDisplaySenderSession& session);
    bool waitForReceiver(const std::function<bool(const testreceiver::TestReceiverSummary&)>& predicate,
                         std::chrono::milliseconds timeout = 10s);
    bool hasLogLine(const std::string& fragment) const;
    std::string logDump() const;

    uint16_t port = 0;
    std::unique_ptr<testreceiver::TestReceiver> receiver;
    std::shared_ptr<QELPairingStore> store;
    std::shared_ptr<FakeSessionServices> services = std::make_shared<FakeSessionServices>();
    std::shared_ptr<SimPowerEvents> power = std::make_shared<SimPowerEvents>();
    std::unique_ptr<SessionLogCapture> log;
};

} // namespace lumivane::sessiontest
