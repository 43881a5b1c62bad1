// The test receiver's advertising mode: the TXT record it builds, its command line, and the
// program advertising through a private Avahi daemon until it ends.
#include "AvahiSandbox.h"

#include "ReceiverAdvertiser.h"
#include "TestReceiverCommandLine.h"
#include "service/KGReceiverDiscovery.h"

#include "testing/BuildPaths.h"
#include "testing/EventLoop.h"
#include "testing/MissingPart.h"
#include "testing/PrivateNetwork.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

extern char** environ;

using namespace lumivane;
using namespace lumivane::servicetest;
using namespace lumivane::testkit;
using namespace lumivane::testreceiver;
using namespace std::chrono_literals;

namespace {

std::string valueOf(const TXTEntries& txt, const std::string& key) {
    for (const auto& [k, v] : txt)
        if (k == key) return v;
    return "<missing>";
}

} // namespace

TEST(ReceiverAdvertising, TXTRecordAndItsOptions) {
    EXPECT_EQ(uuidText("1b4e28ba2fa111d2883f0016d3cca427"), "1B4E28BA-2FA1-11D2-883F-0016D3CCA427");
    EXPECT_EQ(uuidText("1b4e28ba2fa111d2883f0016d3cca42"), "");
    EXPECT_EQ(uuidText("1b4e28ba2fa111d2883f0016d3cca42x"), "");

    std::string error;
    auto line =
        TestReceiverCommandLine::parse({"--advertise", "--name", "Den iMac", "--txt", "tbIP=169.254.1.2",
                                        "--txt", "panel=27 x 5K", "--txt", "version=9"},
                                       error);
    ASSERT_TRUE(line) << error;
    EXPECT_TRUE(line->options.advertise);
    auto txt = advertisedTXT(line->options, "1b4e28ba2fa111d2883f0016d3cca427");
    EXPECT_EQ(valueOf(txt, "name"), "Den iMac");
    EXPECT_EQ(valueOf(txt, "receiverID"), "1B4E28BA-2FA1-11D2-883F-0016D3CCA427");
    EXPECT_EQ(valueOf(txt, "panelWidth"), std::to_string(line->options.profile.panelWidth));
    EXPECT_EQ(valueOf(txt, "tbIP"), "169.254.1.2");
    EXPECT_EQ(valueOf(txt, "panel"), "27 x 5K");
    EXPECT_EQ(valueOf(txt, "version"), "9"); // replaced, not repeated
    EXPECT_EQ(std::count_if(txt.begin(), txt.end(), [](const auto& e) { return e.first == "version"; }), 1);

    for (const char* bad : {"bogus=1", "noequals", "=1"}) {
        EXPECT_FALSE(TestReceiverCommandLine::parse({"--txt", bad}, error)) << bad;
        EXPECT_NE(error.find(bad), std::string::npos) << error;
    }
    EXPECT_FALSE(TestReceiverCommandLine::parse({"--txt", "ip=" + std::string(300, '1')}, error));
}

TEST(ReceiverAdvertising, WithoutADaemonDiscoveryStaysEmpty) {
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/lumivane-test-bus", 1);
    {
        KGReceiverDiscovery discovery;
        spinFor(300ms);
        EXPECT_TRUE(discovery.receivers().empty());
        discovery.stop();
        discovery.startBrowsing();
    }
    ReceiverAdvertiser advertiser;
    std::string error;
    EXPECT_FALSE(advertiser.start("Den iMac", 54321, {}, &error));
    EXPECT_FALSE(error.empty());
    ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

TEST(ReceiverAdvertising, TheProgramAdvertisesUntilItEnds) {
    if (!testkit::hasPrivateNetwork()) SKIP_MISSING_PART() << "needs a private network namespace";
    AvahiSandbox sandbox;
    std::string reason;
    if (!sandbox.start(reason)) SKIP_MISSING_PART() << "no Avahi daemon here: " << reason;

    const auto keys = std::filesystem::path(std::getenv("HOME")) / "receiver-keys";
    const std::string keyDir = keys.string();
    const std::string program = builtProgram("lumivane-test-receiver");
    std::vector<const char*> args{
        program.c_str(), "--advertise", "--bind",       "127.0.0.1", "--port",       "0",    "--name",
        "Den iMac",      "--key-dir",   keyDir.c_str(), "--txt",     "ip=127.0.0.1", nullptr};
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, args[0], nullptr, nullptr, const_cast<char**>(args.data()), environ), 0);

    KGReceiverDiscovery discovery;
    auto den = [&]() -> const KGDiscoveredReceiver* {
        for (const auto& record : discovery.receivers())
            if (record.serviceName == "Den iMac") return &record;
        return nullptr;
    };
    const bool found = spinUntil([&] { return den() != nullptr; });
    if (found) {
        EXPECT_EQ(den()->preferredIP, "127.0.0.1");
        EXPECT_FALSE(den()->receiverID.empty());
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(found);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(spinUntil([&] { return den() == nullptr; }));
}
