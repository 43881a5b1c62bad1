// The main of every test binary. ctest runs the binaries (or shards of them) in parallel, each
// in its own network namespace where the machine allows it; within one, every case has its own
// HOME (testing/CaseIsolation.h).
#include "platform/linux/LinuxBackends.h"
#include "testing/CaseIsolation.h"
#include "testing/PrivateNetwork.h"
#include "testing/TempHome.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    lumivane::installLinuxBackends();
    lumivane::testkit::enterPrivateNetworkNamespace(); // before any thread exists
    ::testing::InitGoogleTest(&argc, argv);
    lumivane::testkit::isolateEachCase(false);
    QCoreApplication app(argc, argv);
    lumivane::testkit::TempHome home;
    lumivane::testkit::useRuntimeFolderOf(home);
    return RUN_ALL_TESTS();
}
