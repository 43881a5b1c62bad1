// The backends installed at start are what the interfaces make: a set installed over another
// wins, a test's emptied instance comes back from it, and an interface without one stops the
// process with the call that was missing.
#include "platform/PlatformBackends.h"
#include "platform/Keychain.h"
#include "platform/sim/MemoryKeychain.h"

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
