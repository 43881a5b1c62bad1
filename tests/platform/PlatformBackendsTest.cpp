// The backends installed at start are what the interfaces make: a set installed over another
// wins, a test's emptied instance comes back from it, what is made afresh for each caller comes
// from it too, and an interface without one stops the process with the call that was missing.
#include "platform/PlatformBackends.h"
#include "platform/InputFeed.h"
#include "platform/KeyGrab.h"
#include "platform/Keychain.h"
#include "platform/NetConnection.h"
#include "platform/WindowFrame.h"
#include "platform/sim/MemoryKeychain.h"

#include <QMargins>
#include <gtest/gtest.h>

namespace lumivane {
namespace {

class PlatformBackendsTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto installed = installedPlatformBackends();
        ASSERT_TRUE(installed) << "the test main installs the Linux backends";
        linux_ = std::move(*installed);
    }
    void TearDown() override {
        installPlatformBackends(linux_);
        Keychain::setCurrent(nullptr);
    }

    PlatformBackends linux_;
};

TEST_F(PlatformBackendsTest, TheBackendInstalledLastMakesTheInstanceAgainOnceATestEmptiedIt) {
    auto backends = linux_;
    int made = 0;
    backends.keychain = [&made] {
        ++made;
        return std::make_shared<MemoryKeychain>();
    };
    installPlatformBackends(backends);
    Keychain::setCurrent(nullptr);

    const auto first = Keychain::current();
    EXPECT_NE(dynamic_cast<MemoryKeychain*>(first.get()), nullptr);
    EXPECT_EQ(Keychain::current(), first);
    Keychain::setCurrent(nullptr);
    EXPECT_NE(Keychain::current(), first);
    EXPECT_EQ(made, 2);
    EXPECT_TRUE(installedPlatformBackends()->displays) << "the rest of the set stays";
}

struct SilentFeed final : InputFeed {
    void start(Sink) override {}
    void stop() override {}
};

struct HeldGrab final : KeyGrab {
    bool grab(const std::vector<uint16_t>&) override { return true; }
    void release() override {}
    bool holding() const override { return true; }
};

// What each made thing is asked for goes to the installed set, with what the caller gave.
TEST_F(PlatformBackendsTest, ConnectionsFeedsGrabsAndFramesComeFromTheInstalledSet) {
    auto backends = linux_;
    std::vector<std::string> asked;
    backends.netConnection = [&](NetEndpoint endpoint, NetParameters parameters) {
        asked.push_back("connection " + endpoint.host + ":" + std::to_string(endpoint.port) +
                        (parameters.noDelay ? " no-delay" : ""));
        return std::shared_ptr<NetConnection>();
    };
    backends.cancelAllNetConnections = [&](std::chrono::milliseconds bound) {
        asked.push_back("cancel all within " + std::to_string(bound.count()) + " ms");
        return false;
    };
    backends.inputFeed = [&] {
        asked.push_back("feed");
        return std::make_unique<SilentFeed>();
    };
    backends.keyGrab = [&](std::function<void(const GrabbedKeyEvent&)> onEvent) {
        onEvent(GrabbedKeyEvent{107, true, 0});
        return std::make_unique<HeldGrab>();
    };
    backends.windowFrame = [&](uintptr_t window) {
        asked.push_back("frame of " + std::to_string(window));
        return std::optional<QMargins>(QMargins(1, 30, 1, 1));
    };
    installPlatformBackends(backends);

    NetParameters parameters;
    parameters.noDelay = true;
    EXPECT_EQ(NetConnection::make(NetEndpoint{"10.0.0.7", 54321}, parameters), nullptr);
    EXPECT_FALSE(NetConnection::cancelAllAndWait(std::chrono::milliseconds(250)));
    EXPECT_NE(dynamic_cast<SilentFeed*>(InputFeed::make().get()), nullptr);
    std::optional<GrabbedKeyEvent> grabbed;
    auto grab = KeyGrab::make([&](const GrabbedKeyEvent& event) { grabbed = event; });
    EXPECT_NE(dynamic_cast<HeldGrab*>(grab.get()), nullptr);
    ASSERT_TRUE(grabbed);
    EXPECT_EQ(grabbed->keyCode, 107);
    EXPECT_EQ(windowManagerFrame(42), QMargins(1, 30, 1, 1));
    EXPECT_EQ(asked, (std::vector<std::string>{"connection 10.0.0.7:54321 no-delay",
                                               "cancel all within 250 ms", "feed", "frame of 42"}));
}

TEST_F(PlatformBackendsTest, AnInterfaceWithoutItsBackendNamesItAndTheMissingCallThenAborts) {
    EXPECT_DEATH(
        {
            installPlatformBackends({});
            Keychain::setCurrent(nullptr);
            Keychain::current();
        },
        "Keychain needs a backend, and none is installed.*installLinuxBackends\\(\\)");
}

} // namespace
} // namespace lumivane
