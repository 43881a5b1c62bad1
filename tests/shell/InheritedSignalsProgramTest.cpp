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

namespace {

// What /proc says of `signal` in the program, for a program that did not end by it.
std::string handlingOf(pid_t pid, int signal) {
    std::string said;
    for (const char* set : {"SigIgn", "SigBlk", "ShdPnd"})
        if (inSet(signalSet(pid, set), signal)) said += std::string(" ") + set;
    return said.empty() ? " none of SigIgn, SigBlk, ShdPnd" : said;
}

} // namespace

// Each signal is sent, rather than the program's masks read: a library blocks every signal on the
// main thread for a moment around each thread it starts, which a read may catch.
TEST(InheritedSignals, TheProgramTakesTheEndingSignalsTheTestHadIgnoredAndBlocked) {
    XvfbServer server;
    ASSERT_TRUE(server.start());
    StandInTray tray(server.display());
    const NoCoreFiles noCoreFiles;
    for (const int signal : kEndingSignals) {
        SCOPED_TRACE(::strsignal(signal));
        std::optional<RunningProgram> program;
        {
            const StartedInTheBackground background{SIGTERM, SIGHUP, SIGINT, SIGQUIT};
            program.emplace(std::vector<std::string>{}, server.display());
        }
        ASSERT_TRUE(program->isTheInstance());
        ASSERT_TRUE(signalProcess(program->pid(), signal));
        // The quit's bound, with room for a sanitized build on a busy machine.
        ASSERT_TRUE(program->process.waitForFinished(60000))
            << "still running; the program's" << handlingOf(program->pid(), signal);
        ASSERT_EQ(program->process.exitStatus(), QProcess::CrashExit)
            << "ended by the signal, not with exit code " << program->process.exitCode();
        EXPECT_EQ(program->process.exitCode(), signal)
            << "ended by " << ::strsignal(program->process.exitCode());
    }
}
