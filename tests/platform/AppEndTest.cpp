#include "testing/BuildPaths.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>

extern char** environ;

// The probe ends its application many times while connections cancel and other threads hop to
// the main thread; before runOnMain watched the application's end, some rounds crashed.
TEST(ApplicationEnd, QuittingWhileConnectionsCancelNeverCrashes) {
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        std::string rounds = "20";
        std::string probe = lumivane::testkit::builtProgram("app_end_probe");
        char* args[] = {probe.data(), rounds.data(), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(::posix_spawn(&pid, probe.c_str(), nullptr, nullptr, args, environ), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}
