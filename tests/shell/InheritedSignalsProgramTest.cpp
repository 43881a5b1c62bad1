// The program as its tests start it takes every ending signal, however the test itself was started:
// it keeps a signal that was ignored at its start (nohup, a script's start in the background), so a
// test that sent it one would wait in vain.
#include "ProgramTestKit.h"

#include "testing/StartedInTheBackground.h"
#include "testing/XvfbServer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace lumivane;
using namespace lumivane::testkit;

TEST(InheritedSignals, TheProgramTakesTheEndingSignalsTheTestHadIgnoredAndBlocked) {
    XvfbServer server;
    ASSERT_TRUE(server.start());
    StandInTray tray(server.display());
    std::optional<RunningProgram> program;
    {
        const StartedInTheBackground background{SIGTERM, SIGHUP, SIGINT, SIGQUIT};
        program.emplace(std::vector<std::string>{}, server.display());
    }
    ASSERT_TRUE(program->isTheInstance());
    const uint64_t ignored = signalSet(program->pid(), "SigIgn");
    const uint64_t blocked = signalSet(program->pid(), "SigBlk");
    for (const int signal : kEndingSignals) {
        EXPECT_FALSE(inSet(ignored, signal)) << ::strsignal(signal) << " is ignored";
        EXPECT_FALSE(inSet(blocked, signal)) << ::strsignal(signal) << " is blocked";
    }
}
