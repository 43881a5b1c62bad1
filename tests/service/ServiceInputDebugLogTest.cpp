// The service's answer to a session's input debug log: a real session against the test receiver,
// the receiver's keyboard in control, writes its summary lines into the log file.
#include "SessionTestKit.h"
#include "platform/AtomicFile.h"
#include "platform/Permissions.h"
#include "platform/sim/FakeClock.h"
#include "platform/sim/GrantedPermissions.h"
#include "platform/sim/RecordingEventSystem.h"
#include "service/KGDisplaySenderService.h"
#include "service/KGServiceSessionServices.h"
#include "session/KGSessionInputSoundHooks.h"
#include "support/KGInputDebugLog.h"

#include <sstream>

using namespace lumivane;
using namespace lumivane::sessiontest;

namespace {

// Each event the session hands on moves the log's clock 2 s further.
class TimedCaptureHooks : public RecordingCaptureHooks {
public:
    explicit TimedCaptureHooks(FakeClock& clock) : clock_(clock) {}
    void applyIncomingInputEvent(KGDisplaySenderSession& session, const KGMonitorInputEvent& event,
                                 std::span<const uint8_t> payload) override {
        RecordingCaptureHooks::applyIncomingInputEvent(session, event, payload);
        clock_.advance(std::chrono::seconds(2));
    }

private:
    FakeClock& clock_;
};

std::vector<std::string> textsOf(const std::string& file) {
    std::vector<std::string> texts;
    std::istringstream lines(file);
    for (std::string line; std::getline(lines, line);)
        texts.push_back(line.size() > 21 ? line.substr(21) : line); // past "2026-…Z "
    return texts;
}

} // namespace

TEST_F(SessionFixture, ReceivedInputInSummaryModeGivesOneTallyLinePerWindowAndNoKeyCode) {
    ASSERT_FALSE(KGInputDebugLog::detailed());
    FakeClock clock;
    KGInputDebugLog::setClock(&clock);
    auto permissions = Permissions::setShared(std::make_shared<GrantedPermissions>());
    auto options = receiverOptions();
    for (int i = 0; i < 6; ++i)
        for (const char* kind : {"keyDown", "keyUp"}) {
            KGMonitorInputEvent event;
            event.kind = kind;
            event.keyCode = 40;
            options.script.inputEvents.push_back(event);
        }
    startReceiver(options);

    auto environment = this->environment();
    environment.services = std::make_shared<KGServiceSessionServices>(nullptr);
    KGDisplaySenderSession session(KGDisplaySenderLanguage::english, false, false, true, false, false,
                                   environment);
    session.setTransportKind(KGTransportKind::networkLink);
    session.setLocalInterfaceIP("127.0.0.1");
    session.setReceiverIP("127.0.0.1");
    auto inner = std::make_shared<TimedCaptureHooks>(clock);
    auto events = std::make_shared<RecordingEventSystem>();
    KGSessionInputSoundHooks::install(session, inner, events);
    session.setInputControlRole(KGInputControlRole::receiverMaster);
    ASSERT_TRUE(connectSecured(session)) << logDump();
    ASSERT_TRUE(waitUntil([&] { return inner->inputEvents.size() == 12; })) << logDump();
    EXPECT_EQ(events->keyEvents().size(), 12u) << "injected as well";
    session.stop(false);
    KGInputDebugLog::waitUntilWritten();
    KGInputDebugLog::setClock(nullptr);
    Permissions::setShared(permissions);

    auto bytes = readWholeFile(KGInputDebugLog::url());
    ASSERT_TRUE(bytes);
    const auto texts = textsOf(std::string(bytes->begin(), bytes->end()));
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), KGInputDebugLog::formatMarker);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "input: 6 events from the iMac in 10 s"), 2)
        << ::testing::PrintToString(texts);
    for (const auto& text : texts)
        EXPECT_EQ(text.find("40"), std::string::npos) << text;
}
