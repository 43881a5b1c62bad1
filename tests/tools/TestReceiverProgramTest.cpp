// The built program as a child process: pair, end, start again on the same key folder, resume,
// and read the summary line it prints when it exits.
#include "SenderPeer.h"
#include "link/KGMonitorRecords.h"
#include "testing/BuildPaths.h"
#include "testing/TempHome.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace lumivane;
using namespace lumivane::testkit;
using namespace std::chrono_literals;

namespace {

class ReceiverProcess {
public:
    explicit ReceiverProcess(std::vector<std::string> args) {
        int out[2], err[2];
        EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
        EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        args.insert(args.begin(), builtProgram("lumivane-test-receiver"));
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }

    ~ReceiverProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(out_);
        close(err_);
    }

    // Reads the log until it names the port it listens on.
    uint16_t port() {
        const std::string marker = "listening on 127.0.0.1 port ";
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (auto at = errText_.find(marker); at != std::string::npos) {
                auto end = errText_.find('\n', at);
                if (end != std::string::npos) return uint16_t(std::stoi(errText_.substr(at + marker.size())));
            }
            if (!readInto(err_, errText_, 100ms)) break;
        }
        ADD_FAILURE() << "no listening line in: " << errText_;
        return 0;
    }

    void terminate() { kill(pid_, SIGTERM); }

    // Waits for the exit (at most 10 s) and returns standard output.
    std::string finish(int& status) {
        std::string out;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline && readInto(out_, out, 100ms)) {
        }
        status = -1;
        if (waitpid(pid_, &status, 0) == pid_) pid_ = -1;
        while (readInto(err_, errText_, 0ms)) {
        }
        return out;
    }

    const std::string& log() const { return errText_; }

private:
    // False at end of file; true when bytes came or the wait passed quietly.
    static bool readInto(int fd, std::string& text, std::chrono::milliseconds wait) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, int(wait.count())) <= 0) return wait.count() > 0;
        char chunk[4096];
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got <= 0) return false;
        text.append(chunk, size_t(got));
        return true;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string errText_;
};

nlohmann::json lastLineJson(const std::string& out) {
    std::istringstream lines(out);
    std::string line, last;
    while (std::getline(lines, line))
        if (!line.empty()) last = line;
    return nlohmann::json::parse(last, nullptr, false);
}

TEST(TestReceiverProgramTest, PairsThenResumesAcrossRunsAndPrintsItsSummary) {
    ASSERT_EQ(qel_sec_global_init(), 0);
    qel_sec_identity sender{};
    ASSERT_EQ(qel_sec_identity_generate(&sender, "Studio Mac"), 0);
    MemoryPeerStore store;
    TempDir keys;
    const std::vector<std::string> common = {"--bind",    "127.0.0.1",          "--port",       "0",
                                             "--key-dir", keys.path().string(), "--fixed-code", "112233",
                                             "--name",    "Bench iMac"};

    {
        auto args = common;
        args.push_back("--exit-after-connection");
        ReceiverProcess program(args);
        SenderPeer peer(sender, store);
        ASSERT_TRUE(peer.connect(program.port()));
        EXPECT_TRUE(peer.handshake("112233") & QEL_SEC_EV_PAIRED);
        ASSERT_TRUE(peer.send(KGMonitorPacketType::hello, *KGMonitorHelloReceiver{"Studio Mac"}.encode()));
        auto profile = peer.receive();
        ASSERT_TRUE(profile);
        EXPECT_EQ(KGMonitorDisplayProfile::decode(profile->payload)->receiverName, "Bench iMac");
        ASSERT_TRUE(peer.send(KGMonitorPacketType::heartbeat, *KGMonitorHeartbeat{1}.encode()));
        peer.disconnect();

        int status = 0;
        auto out = program.finish(status);
        ASSERT_TRUE(WIFEXITED(status)) << program.log();
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_NE(out.find("pairing code 112233"), std::string::npos) << out;
        auto summary = lastLineJson(out);
        ASSERT_TRUE(summary.is_object()) << out;
        EXPECT_EQ(summary["pairings"], 1);
        EXPECT_EQ(summary["heartbeats"], 1);
        EXPECT_EQ(summary["senderName"], "Studio Mac");
        EXPECT_EQ(program.log().find("112233"), std::string::npos) << "the code reached the log";
    }
    {
        ReceiverProcess program(common);
        SenderPeer peer(sender, store);
        ASSERT_TRUE(peer.connect(program.port()));
        EXPECT_EQ(peer.handshake(nullptr), uint32_t(QEL_SEC_EV_SECURE));
        ASSERT_TRUE(peer.send(KGMonitorPacketType::hello, *KGMonitorHelloReceiver{"Studio Mac"}.encode()));
        ASSERT_TRUE(peer.receive());
        program.terminate();

        int status = 0;
        auto summary = lastLineJson(program.finish(status));
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_TRUE(summary.is_object());
        EXPECT_EQ(summary["pairings"], 0);
        EXPECT_EQ(summary["resumes"], 1);
        EXPECT_EQ(summary["security"], "encrypted");
        EXPECT_NE(program.log().find("terminated"), std::string::npos);
    }
}

TEST(TestReceiverProgramTest, BadOptionExitsWithUsageHint) {
    ReceiverProcess program({"--panel", "5120by2880"});
    int status = 0;
    auto out = program.finish(status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_TRUE(out.empty());
    EXPECT_NE(program.log().find("bad value for --panel: 5120by2880"), std::string::npos);
}

} // namespace
