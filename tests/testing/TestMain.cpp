// The main of every test binary. Each test case runs in its own process (ctest runs them in
// parallel), in its own network namespace where the machine allows it, with its own HOME.
#include "testing/PrivateNetwork.h"
#include "testing/TempHome.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    lumivane::testkit::enterPrivateNetworkNamespace(); // before any thread exists
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    lumivane::testkit::TempHome home;
    return RUN_ALL_TESTS();
}
