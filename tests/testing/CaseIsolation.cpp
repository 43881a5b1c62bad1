#include "testing/CaseIsolation.h"

#include "testing/PrivateNetwork.h"
#include "testing/TempHome.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Present only in sanitized builds.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace lumivane::testkit {

namespace {

// The running case's home, for the processes of this binary it starts (testing/CaseIsolation.h).
constexpr const char* kCaseHome = "LUMIVANE_TEST_CASE_HOME";

// The running case's name, kept where a signal handler may read it.
char runningCase[512] = "";

void writeRunningCase() {
    if (runningCase[0] == '\0') return;
    static const char prefix[] = "\n*** the process died while this case ran: ";
    ::write(2, prefix, sizeof prefix - 1);
    ::write(2, runningCase, std::strlen(runningCase));
    ::write(2, "\n", 1);
}

void onFatalSignal(int signal) {
    writeRunningCase();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

class FreshCase : public ::testing::EmptyTestEventListener {
public:
    explicit FreshCase(bool runtimeFolder) : runtimeFolder_(runtimeFolder) {}

    void OnTestStart(const ::testing::TestInfo& test) override {
        std::snprintf(runningCase, sizeof runningCase, "%s.%s", test.test_suite_name(), test.name());
        home_.emplace();
        ::setenv(kCaseHome, home_->root().c_str(), 1);
        if (runtimeFolder_) {
            const char* previous = std::getenv("XDG_RUNTIME_DIR");
            previousRuntime_ = previous ? std::optional<std::string>(previous) : std::nullopt;
            const auto runtime = home_->root() / "runtime";
            ::mkdir(runtime.c_str(), 0700);
            ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        }
    }

    void OnTestEnd(const ::testing::TestInfo&) override {
        if (runtimeFolder_) {
            if (previousRuntime_)
                ::setenv("XDG_RUNTIME_DIR", previousRuntime_->c_str(), 1);
            else
                ::unsetenv("XDG_RUNTIME_DIR");
        }
        ::unsetenv(kCaseHome);
        ended_.push_back(home_->root());
        home_.reset();
        removeAddedInterfaces();
        runningCase[0] = '\0';
    }

    // The program's log file is the process's own, in the home of the case that wrote first (its
    // folder made again by the next line): the ended cases' homes go once more with the run.
    void OnTestProgramEnd(const ::testing::UnitTest&) override {
        std::error_code error;
        for (const auto& home : ended_)
            std::filesystem::remove_all(home, error);
    }

private:
    bool runtimeFolder_;
    std::optional<TempHome> home_;
    std::optional<std::string> previousRuntime_;
    std::vector<std::filesystem::path> ended_;
};

} // namespace

void isolateEachCase(bool runtimeFolder) {
    if (const char* caseHome = std::getenv(kCaseHome)) {
        std::string folder = std::string(caseHome) + "/tmp-XXXXXX";
        if (::mkdtemp(folder.data())) ::setenv("TMPDIR", folder.c_str(), 1);
        ::unsetenv(kCaseHome);
    }
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshCase(runtimeFolder));
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(writeRunningCase);
    // Only where no one (a sanitizer) handles the signal already.
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            std::signal(signal, onFatalSignal);
    }
}

} // namespace lumivane::testkit
