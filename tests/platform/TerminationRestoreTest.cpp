// The ending signals' handler, in a child process of its own: it takes SIGTERM for the whole
// process, which the test binary's other cases must keep.
#include "platform/linux/TerminationRestore.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>

namespace lumivane {
namespace {

std::set<int> openDescriptors() {
    std::set<int> open;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        open.insert(std::stoi(entry.path().filename().string()));
    return open;
}

// A signal can come between a failed call and its caller's reading of errno; the handler's own
// call must not change it, also when that call fails (here its wake-up descriptor reads only).
TEST(TerminationRestore, AnEndingSignalLeavesErrnoAsTheInterruptedCodeHadIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const auto before = openDescriptors();
            const int token = TerminationRestore::add([] {});
            int wake = -1;
            for (const int fd : openDescriptors())
                if (!before.count(fd) && (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_WRONLY) wake = fd;
            if (wake < 0) std::_Exit(2);
            // The pipe's writing end stays open under another number: the watcher sees no end.
            const int kept = ::dup(wake);
            const int readOnly = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (kept < 0 || readOnly < 0 || ::dup2(readOnly, wake) < 0) std::_Exit(3);
            errno = EDOM;
            ::raise(SIGTERM);
            const int seen = errno;
            TerminationRestore::remove(token);
            std::_Exit(seen == EDOM ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace lumivane
