#include "SecondUser.h"
#include "ShellTestKit.h"

#include "service/KGSenderAutomation.h"
#include "service/ServiceTestKit.h"
#include "shell/QELInstanceLink.h"
#include "shell/QELIntake.h"
#include "testing/BuildPaths.h"
#include "testing/EventLoop.h"
#include "testing/MissingPart.h"
#include "testing/TempHome.h"

#include <QLocalSocket>
#include <QProcess>
#include <QSysInfo>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <thread>

using namespace lumivane;
using namespace lumivane::testkit;
using Request = QELCommandLine::ForwardedRequest;

namespace {

// This process as the running instance: it listens and records what other starts hand it.
struct Instance {
    std::vector<Request> requests;
    std::function<std::optional<std::string>(const Request&)> onRequest = [this](const Request& r) {
        requests.push_back(r);
        return std::optional<std::string>();
    };
    QELInstanceServer server{[this](const Request& r) { return onRequest(r); }};
    QELInstanceLink::Claim claim;

    bool listen() {
        claim = QELInstanceLink::forwardOrClaim(Request{{}, true}, std::chrono::seconds(2));
        return claim.outcome == QELInstanceLink::Claim::Outcome::becameInstance && server.listen(claim);
    }
};

// Runs the built program as a second start while this process keeps serving its loop.
int runSecondStart(const std::vector<std::string>& arguments, std::string* errors = nullptr) {
    QProcess second;
    second.setProgram(QString::fromStdString(builtProgram("lumivane-sender")));
    second.setArguments(qtArguments(arguments));
    second.start();
    if (!spinUntil([&] { return second.state() == QProcess::NotRunning; }, std::chrono::seconds(60))) {
        second.kill();
        second.waitForFinished();
        return -1;
    }
    if (errors) *errors = second.readAllStandardError().toStdString();
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
}

} // namespace

TEST(InstanceLinkTest, RequestsRoundTripAndMalformedOnesAreRejected) {
    const Request request{{"lumivane://connect?receiver=auto", "lumivane://brightness?level=1"}, false};
    EXPECT_EQ(QELInstanceLink::decode(QELInstanceLink::encode(request)), request);
    EXPECT_EQ(QELInstanceLink::decode(QELInstanceLink::encode(Request{{}, true})), (Request{{}, true}));
    // A URL with a line break is never sent as two lines.
    EXPECT_EQ(QELInstanceLink::decode(QELInstanceLink::encode(Request{{"a:b\nreopen"}, false})),
              (Request{{}, false}));
    for (const char* bad : {"", "end\n", "lumivane-instance 2\nend\n", "lumivane-instance 1\nurl a:b\n",
                            "lumivane-instance 1\nrun rm\nend\n", "lumivane-instance 1\nurl \nend\n",
                            "lumivane-instance 1\nend\nurl a:b\n"})
        EXPECT_EQ(QELInstanceLink::decode(bad), std::nullopt) << bad;
}

TEST(InstanceLinkTest,
     AStartRefusesAnUnknownLinkOneWithAControlCharacterOrAnOverlongRequestBeforeConnecting) {
    const std::string room(QELInstanceLink::kMaxRequestBytes - 100, 'a');
    const struct {
        Request request;
        const char* refusal; // in the reason; empty: handed over
    } cases[] = {
        {{{"lumivane://connect?receiver=auto"}, false}, ""},
        {{{}, true}, ""},
        {{{"lumivane://connect?receiver=" + room}, false}, ""},
        {{{"lumivane://connect?receiver=" + room + room}, false},
         "more than the 65536 a start may hand over"},
        {{{"lumivane://connect?receiver=a\tb"}, false},
         "refused the link lumivane://connect?receiver=a\\x09b"},
        {{{"lumivane://disconnect", "lumivane://x\ny"}, false}, "it holds a control character"},
        {{{"lumivane://x\x7f"}, false}, "it holds a control character"},
        // Only links this program knows are handed over; any other is refused as such.
        {{{"LUMIVANE://Brightness?level=50", "lumivane://disconnect"}, false}, ""},
        {{{"lumivane://connect", "lumivane://frobnicate?x=1"}, false},
         "refused the link lumivane://frobnicate?x=1: it is no lumivane:// link this program knows"},
        {{{"https://example.org/connect"}, false}, "it is no lumivane:// link"},
        {{{"lumivane:connect"}, false}, "it is no lumivane:// link"},
    };
    for (const auto& c : cases) {
        const auto why = QELInstanceLink::refusal(c.request);
        if (*c.refusal == 0) {
            EXPECT_EQ(why, std::nullopt) << *why;
            continue;
        }
        ASSERT_TRUE(why) << c.refusal;
        EXPECT_NE(why->find(c.refusal), std::string::npos) << *why;
        // Refused before any instance is looked for: with none running, nobody becomes one.
        const auto claim = QELInstanceLink::forwardOrClaim(c.request, std::chrono::seconds(2));
        EXPECT_EQ(claim.outcome, QELInstanceLink::Claim::Outcome::refused);
        EXPECT_EQ(claim.error, *why);
        EXPECT_FALSE(claim.lock);
    }
}

TEST(InstanceLinkTest, ASilentSocketWhoseListenerIsGoneIsTakenOver) {
    std::string error;
    const auto paths = QELInstanceLink::paths(&error);
    ASSERT_TRUE(paths) << error;
    // The listener's process ends; a child of it keeps the socket open and never answers.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t listener = ::fork();
    if (listener == 0) {
        sockaddr_un address{};
        if (!fillAddress(address, paths->socket)) ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd, 8) != 0)
            ::_exit(3);
        if (::fork() == 0) {
            ::close(STDOUT_FILENO); // the test's output ends with the test, not with this child
            ::close(STDERR_FILENO);
            const pid_t self = ::getpid();
            (void)::write(ready[1], &self, sizeof self);
            for (;;)
                ::pause();
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    pid_t holder = 0;
    const bool held = ::read(ready[0], &holder, sizeof holder) == static_cast<ssize_t>(sizeof holder);
    ::close(ready[0]);
    const std::shared_ptr<void> endHolder(nullptr, [holder](void*) {
        if (holder > 0) ::kill(holder, SIGKILL);
    });
    ASSERT_TRUE(held);
    int status = -1;
    ASSERT_EQ(::waitpid(listener, &status, 0), listener);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    auto claim = QELInstanceLink::forwardOrClaim(Request{{}, true}, std::chrono::seconds(1));
    EXPECT_EQ(claim.outcome, QELInstanceLink::Claim::Outcome::becameInstance) << claim.error;
    QELInstanceServer server{[](const Request&) { return std::optional<std::string>(); }};
    EXPECT_TRUE(server.listen(claim));
}

TEST(InstanceLinkTest, TheSocketFolderIsPrivate) {
    std::string error;
    const auto paths = QELInstanceLink::paths(&error);
    ASSERT_TRUE(paths) << error;
    struct stat info {};
    ASSERT_EQ(::stat(paths->directory.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // A folder opened up is refused, with the mend; the person's folder is left as it is.
    ::chmod(paths->directory.c_str(), 0755);
    EXPECT_FALSE(QELInstanceLink::paths(&error));
    EXPECT_NE(error.find("chmod 700"), std::string::npos) << error;
    ASSERT_EQ(::stat(paths->directory.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
}

TEST(InstanceLinkTest, ASecondStartsConnectReachesTheAutomationAsAUrlAfterTheOwnLaunchArguments) {
    CapturedLog captured;
    // The service's automation, with the model's handler of outside "connect" URLs recording them.
    ServiceFixture f;
    KGSenderAutomation& automation = f.service().automation();
    std::vector<KGSenderAutomation::Params> connects;
    automation.setConnectURLHandler([&](const KGSenderAutomation::Params& params) {
        connects.push_back(params);
        return true;
    });
    automation.handleLaunchArguments({"lumivane-sender"}); // this instance's own, once
    ASSERT_TRUE(automation.didHandleLaunchArguments());

    Instance instance;
    instance.onRequest = [&](const Request& r) {
        instance.requests.push_back(r);
        for (const auto& url : r.urls)
            QELIntake::deliver(automation, url);
        return std::optional<std::string>();
    };
    ASSERT_TRUE(instance.listen());
    EXPECT_EQ(runSecondStart({"--connect", "--receiver", "auto"}), 0);
    ASSERT_EQ(instance.requests.size(), 1u);
    EXPECT_EQ(instance.requests[0], (Request{{"lumivane://connect?receiver=auto"}, false}));
    ASSERT_EQ(connects.size(), 1u);
    EXPECT_EQ(connects[0], (KGSenderAutomation::Params{{"receiver", "auto"}}));
    EXPECT_EQ(captured.log->count("[qel] opened URL lumivane://connect?receiver=auto"), 1u);
}

TEST(InstanceLinkTest, ASecondStartHandsOverUrlsOrAReopenAndExitsOnceAcknowledged) {
    Instance instance;
    ASSERT_TRUE(instance.listen());
    EXPECT_EQ(runSecondStart({"lumivane://brightness?level=0.5", "lumivane://disconnect"}), 0);
    EXPECT_EQ(runSecondStart({}), 0);
    ASSERT_EQ(instance.requests.size(), 2u);
    EXPECT_EQ(instance.requests[0],
              (Request{{"lumivane://brightness?level=0.5", "lumivane://disconnect"}, false}));
    EXPECT_EQ(instance.requests[1], (Request{{}, true}));
}

TEST(InstanceLinkTest, ALinkTheInstanceCannotStartEndsTheSecondStartWithTheReasonAndStatusOne) {
    Instance instance;
    instance.onRequest = [&](const Request& r) -> std::optional<std::string> {
        instance.requests.push_back(r);
        return "this computer has no Thunderbolt Bridge interface to connect from";
    };
    ASSERT_TRUE(instance.listen());
    std::string errors;
    EXPECT_EQ(runSecondStart({"lumivane://connect?receiver=auto"}, &errors), 1);
    EXPECT_NE(errors.find("lumivane-sender: "), std::string::npos) << errors;
    EXPECT_NE(errors.find("this computer has no Thunderbolt Bridge interface to connect from"),
              std::string::npos)
        << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_EQ(instance.requests.size(), 1u);
}

TEST(InstanceLinkTest, ClosedListenerLetsTheNextStartBecomeTheInstance) {
    Instance instance;
    ASSERT_TRUE(instance.listen());
    instance.server.close(); // quitting has begun
    QELInstanceLink::Claim next = QELInstanceLink::forwardOrClaim(Request{{}, true}, std::chrono::seconds(2));
    EXPECT_EQ(next.outcome, QELInstanceLink::Claim::Outcome::becameInstance) << next.error;
    EXPECT_TRUE(instance.requests.empty());
}

TEST(InstanceLinkTest, OnceQuittingHasBegunTheNextStartIsNotAnsweredAndBecomesTheInstance) {
    Instance instance;
    bool quitting = false;
    instance.server.setQuitting([&] { return quitting; });
    ASSERT_TRUE(instance.listen());
    quitting = true;
    std::optional<QELInstanceLink::Claim> next;
    std::thread start([&] {
        next = QELInstanceLink::forwardOrClaim(Request{{"lumivane://disconnect"}, false});
    });
    spinUntil([&] { return !instance.server.isListening(); });
    start.join();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->outcome, QELInstanceLink::Claim::Outcome::becameInstance) << next->error;
    EXPECT_TRUE(instance.requests.empty()); // handed to nobody: the new start keeps it
}

TEST(InstanceLinkTest, AStartOfAnotherUserIsRefusedAndLogged) {
    if (!canActAsAnotherUser()) SKIP_MISSING_PART() << "acting as a second user needs root";
    CapturedLog captured;
    Instance instance;
    ASSERT_TRUE(instance.listen());
    const pid_t child = sendAsOtherUser(instance.claim.paths.socket, "lumivane-instance 1\nreopen\nend\n");
    ASSERT_GT(child, 0);
    int status = -1;
    ASSERT_TRUE(spinUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1); // refused, not acknowledged
    EXPECT_TRUE(instance.requests.empty());
    EXPECT_EQ(captured.log->count("[qel] refused a start of another user (uid 65534)"), 1u)
        << captured.log->dump();
}

TEST(InstanceLinkTest, ASocketOfAnotherUserIsRefusedAndTheStartFails) {
    if (!canActAsAnotherUser()) SKIP_MISSING_PART() << "acting as a second user needs root";
    std::string error;
    const auto paths = QELInstanceLink::paths(&error);
    ASSERT_TRUE(paths) << error;
    const pid_t stranger = listenAsOtherUser(paths->socket);
    ASSERT_GT(stranger, 0);
    std::string errors;
    EXPECT_EQ(runSecondStart({"lumivane://disconnect"}, &errors), 1);
    EXPECT_NE(errors.find("runs as user 65534"), std::string::npos) << errors;
    ::kill(stranger, SIGKILL);
    ::waitpid(stranger, nullptr, 0);
}

TEST(InstanceLinkTest, AnOversizedOrMalformedRequestIsRefusedWithoutHarm) {
    CapturedLog captured;
    Instance instance;
    ASSERT_TRUE(instance.listen());
    auto send = [&](const std::string& bytes) {
        QLocalSocket socket;
        socket.connectToServer(QString::fromStdString(instance.claim.paths.socket.string()));
        if (!spinUntil([&] { return socket.state() == QLocalSocket::ConnectedState; }))
            return std::string("no connection");
        socket.write(QByteArray::fromStdString(bytes));
        spinUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; });
        return socket.readAll().toStdString();
    };
    // Refusals are answers, so the start that sent them fails instead of taking over.
    EXPECT_EQ(send("lumivane-instance 1\nformat disk\nend\n"), "error malformed request\n");
    std::string oversized(QELInstanceLink::kMaxRequestBytes + 10, 'x');
    oversized.append("\nend\n");
    EXPECT_EQ(send(oversized), "error request of more than 65536 bytes\n");
    EXPECT_TRUE(instance.requests.empty());
    EXPECT_EQ(captured.log->count("[qel] refused a malformed request from another start: "), 1u);
    EXPECT_EQ(captured.log->count("[qel] refused a start's request of more than"), 1u);
    // Still serving.
    EXPECT_EQ(send("lumivane-instance 1\nreopen\nend\n"), "ok\n");
    EXPECT_EQ(instance.requests.size(), 1u);
}

// What stands at the lock's place and is no lock file (a FIFO, a link to /dev/zero, a file of
// 2 GB) would hold QLockFile's read of it for ever or fill memory: it goes, a link itself and never
// what it leads to, with a line that says so, and the start becomes the instance. A lock file that
// an ended start left stays QLockFile's to judge; a folder with something in it is refused.
TEST(InstanceLinkTest, WhatIsNoLockFileAtTheLocksPlaceGoesAndTheStartGoesOn) {
    std::string error;
    const auto paths = QELInstanceLink::paths(&error);
    ASSERT_TRUE(paths) << error;
    const auto lock = paths->lock;
    TempDir dir;
    const auto largeFile = [](const std::filesystem::path& path) {
        std::ofstream(path).put('x');
        std::filesystem::resize_file(path, uint64_t(2) << 30); // sparse: nothing is written
    };
    const auto target = dir.path() / "large";
    const struct {
        const char* what;
        std::function<void()> place;
        const char* removed; // the kind the line names; empty: nothing goes
        bool becomesInstance;
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); }, "a FIFO", true},
        {"a link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", lock); },
         "a symbolic link", true},
        {"a file of 2 GB", [&] { largeFile(lock); }, "a file of 2147483648 bytes", true},
        {"a link to a file of 2 GB",
         [&] {
             largeFile(target);
             std::filesystem::create_symlink(target, lock);
         },
         "a symbolic link", true},
        {"the lock an ended start left",
         [&] {
             std::ofstream(lock) << "2147483646\nlumivane-sender\n"
                                 << QSysInfo::machineHostName().toStdString() << "\n";
         },
         "", true},
        {"a folder with a file in it",
         [&] {
             std::filesystem::create_directory(lock);
             std::ofstream(lock / "kept") << "k";
         },
         "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.place();
        QELInstanceLink::Claim claim;
        std::atomic<bool> claimed{false};
        std::thread start([&] {
            claim = QELInstanceLink::forwardOrClaim(Request{{}, true}, std::chrono::seconds(2));
            claimed = true;
        });
        // Should the claim wait on a FIFO, a writer that comes and goes lets it go, so the case ends.
        const bool byItself = spinUntil([&] { return claimed.load(); }, std::chrono::seconds(10));
        while (!spinUntil([&] { return claimed.load(); }, std::chrono::milliseconds(50)))
            if (const int writer = ::open(lock.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); writer >= 0)
                ::close(writer);
        start.join();
        EXPECT_TRUE(byItself) << "the start waited on what stands at the lock's place";
        EXPECT_EQ(claim.outcome == QELInstanceLink::Claim::Outcome::becameInstance, c.becomesInstance)
            << claim.error;
        if (*c.removed) {
            ASSERT_EQ(claim.notices.size(), 1u);
            EXPECT_EQ(claim.notices.front(),
                      "removed " + lock.string() + ": it was " + c.removed + ", not a lock file");
        } else {
            EXPECT_TRUE(claim.notices.empty());
        }
        if (!c.becomesInstance) {
            EXPECT_NE(
                claim.error.find(lock.string() + " is a folder, not a lock file, and could not be removed"),
                std::string::npos)
                << claim.error;
        }
        EXPECT_TRUE(std::filesystem::is_character_file("/dev/zero"));
        if (std::filesystem::exists(target)) {
            EXPECT_EQ(std::filesystem::file_size(target), uint64_t(2) << 30) << "what the link led to";
        }
        claim.lock.reset(); // lets the lock go
        std::filesystem::remove_all(lock);
    }
}
