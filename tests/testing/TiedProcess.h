#pragma once
#include "testing/TiedChild.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace lumivane::testkit {

// A program a test starts and watches, a tied child (testing/TiedChild.h) where a QProcess would
// do: its standard output may come to the test line by line, and it is ended (SIGTERM, then
// SIGKILL) with the object. Main thread only.
class TiedProcess {
public:
    struct Options;

    TiedProcess() = default;
    ~TiedProcess();
    TiedProcess(const TiedProcess&) = delete;
    TiedProcess& operator=(const TiedProcess&) = delete;

    // Starts it, ending one that runs still, and returns once it runs; false, with failure(), when it
    // cannot start.
    bool start(const std::vector<std::string>& argv, const Options& options);
    bool start(const std::vector<std::string>& argv);
    const std::string& failure() const { return failure_; }
    // Its process, once started, also after its end; -1 before.
    pid_t pid() const { return pid_; }
    // Started and not ended yet.
    bool running();

    // Its next line of output without its end, once it came within `limit` (0: only one already
    // there); nothing when none came or the output closed first.
    std::optional<std::string> readLine(std::chrono::milliseconds limit);
    // Its output from here until it closes it, at most `limit` long.
    std::string readAll(std::chrono::milliseconds limit);
    // Waits at most `limit` for its end: its exit code, -1 when a signal ended it; nothing while it
    // runs on.
    std::optional<int> waitForExit(std::chrono::milliseconds limit);

    // Ends it at once (SIGKILL), as a crash would.
    void kill();
    // Asks it to end (SIGTERM), and kills it once `grace` has passed.
    void end(std::chrono::milliseconds grace = std::chrono::seconds(5));

private:
    bool fill(std::chrono::milliseconds limit);

    pid_t pid_ = -1;
    std::optional<int> exit_;
    int output_ = -1;
    std::string buffer_;
    std::string failure_;
};

// What a start is given besides the arguments.
struct TiedProcess::Options {
    EnvironmentChanges environment;
    // Its standard output comes to this process (readLine, readAll); errors stay the test's.
    bool readOutput = false;
    // Its standard output and errors go to this file, made anew.
    std::string logFile;
    // Its standard input is read from this file.
    std::string inputFile;
};

} // namespace lumivane::testkit
