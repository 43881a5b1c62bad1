// The session's display and capture work on the fake clock with in-memory displays, the synthetic
// capture and a scripted encoder, over a real secure link to the test receiver.
#pragma once
#include "PipelineTestKit.h"
#include "SessionTestKit.h"

#include "platform/Permissions.h"
#include "platform/UserDefaultsStores.h"
#include "platform/sim/FakeClock.h"
#include "platform/sim/GrantedPermissions.h"
#include "platform/sim/MemoryDisplaySystem.h"
#include "platform/sim/SimPowerAssertions.h"
#include "platform/sim/SyntheticScreenCapture.h"
#include "session/KGSessionDisplayCapture.h"

#include <map>
#include <memory>
#include <string>

namespace lumivane::sessiontest {

// Capture streams retire on threads of their own, which may outlive the test's objects: the clock
// their queues read lives as long as the process.
inline FakeClock& processClock() {
    static FakeClock* clock = new FakeClock();
    return *clock;
}

class DisplayCapture : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        ScreenCapture::setCurrent(synthetic);
        auto options = receiverOptions();
        options.profile.panelWidth = options.profile.captureWidth = 1920;
        options.profile.panelHeight = options.profile.captureHeight = 1080;
        options.profile.modeWidth = 1920;
        options.profile.modeHeight = 1080;
        options.profile.hiDPI = false;
        startReceiver(options);
    }
    void TearDown() override {
        if (session) session->stop(false);
        spin(50ms);
        hooks.reset();
        session.reset();
        ScreenCapture::setCurrent(nullptr);
        SessionFixture::TearDown();
    }

    // A session on the fake clock whose display work runs on the in-memory world.
    void makeCaptureSession(KGDisplayCaptureSource source = KGDisplayCaptureSource::extendedDesktop) {
        makeBareSession(source);
        hooks = KGSessionDisplayCapture::install(*session, captureOptions());
    }
    // The session alone, for a test that installs its own hooks over captureOptions().
    void makeBareSession(KGDisplayCaptureSource source) {
        session = makeSession(KGDisplaySenderLanguage::english, &clock);
        session->setCapturePreset(KGDisplayCapturePreset::smooth1080p60);
        session->setCaptureSource(source);
    }
    KGSessionDisplayCapture::Options captureOptions() {
        KGSessionDisplayCapture::Options options;
        options.displays = displays;
        options.power = assertions;
        options.permissions = permissions;
        options.encoders = encoders;
        options.probe = [](uint32_t, int32_t, int32_t, int32_t) { return true; };
        options.encodes = [](uint32_t, int32_t, int32_t) { return true; };
        options.defaults = &defaults;
        options.environment = [this] { return environment; };
        options.shareable = [this] {
            return shareable ? shareable() : ShareableDisplays{displays->onlineDisplays(), std::nullopt};
        };
        return options;
    }

    // Connects and waits until the setup task has left its status.
    void connectAndStart() {
        using Case = KGDisplaySenderStatusState::Case;
        ASSERT_TRUE(connectSecured(*session));
        ASSERT_TRUE(waitUntil([&] {
            auto kind = session->statusState().kind();
            return kind != Case::connecting && kind != Case::waitingDisplayProfile &&
                   kind != Case::creatingVirtualDisplay && kind != Case::startingCapture;
        }));
    }

    bool hasNote(const std::string& fragment) const { return log->count(log->notes(), fragment) > 0; }
    bool hasPlain(const std::string& fragment) const { return log->count(log->plainLines(), fragment) > 0; }

    FakeClock& clock = processClock();
    std::shared_ptr<MemoryDisplaySystem> displays = std::make_shared<MemoryDisplaySystem>(clock);
    std::shared_ptr<SyntheticScreenCapture> synthetic = std::make_shared<SyntheticScreenCapture>();
    std::shared_ptr<SimPowerAssertions> assertions = std::make_shared<SimPowerAssertions>();
    std::shared_ptr<GrantedPermissions> permissions = std::make_shared<GrantedPermissions>();
    std::shared_ptr<pipelinetest::FakeEncoderFactory> encoders =
        std::make_shared<pipelinetest::FakeEncoderFactory>();
    MemoryUserDefaults defaults;
    std::map<std::string, std::string> environment;
    ShareableDisplayFetch shareable; // absent: every online display
    std::unique_ptr<KGDisplaySenderSession> session;
    std::shared_ptr<KGSessionDisplayCapture> hooks;
};

} // namespace lumivane::sessiontest
