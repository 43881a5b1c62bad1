// The instance link as a whole: each kind of running instance (or none) against each kind of
// start of the built program. Afterwards there is exactly one instance or, when the start was
// refused, the one there was; a refused start leaves the settings as they were.
#include "ProgramTestKit.h"
#include "SecondUser.h"
#include "ShellTestKit.h"

#include "platform/Paths.h"
#include "shell/QELInstanceLink.h"
#include "testing/EventLoop.h"
#include "testing/XvfbServer.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

using namespace lumivane;
using namespace lumivane::testkit;

namespace {

enum class Running { none, liveInstance, refusingInstance, staleSocket, silentProcess };
enum class Start { plain, url, longUrl, controlUrl };

const char* kRefusingReason = "this instance speaks another version of the link";

std::vector<std::string> argumentsOf(Start start) {
    switch (start) {
    case Start::plain:
        return {};
    case Start::url:
        return {"lumivane://brightness?level=0.5"};
    case Start::longUrl:
        return {"lumivane://connect?receiver=" + std::string(70 * 1000, 'a')};
    case Start::controlUrl:
        return {"lumivane://connect?receiver=studio\x1b[2Jdisplay"};
    }
    return {};
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::filesystem::path socketPath() {
    std::string error;
    const auto paths = QELInstanceLink::paths(&error);
    return paths ? paths->socket : std::filesystem::path();
}

// An instance that refuses every request, as one of another version of the link does.
class RefusingInstance {
public:
    RefusingInstance() {
        QObject::connect(&server_, &QLocalServer::newConnection, [this] {
            while (QLocalSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] {
                    if (!socket->peek(1 << 20).endsWith("\nend\n")) return;
                    socket->write(QELInstanceLink::refusalAnswer(kRefusingReason).c_str());
                    socket->disconnectFromServer();
                });
                QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        server_.listen(QString::fromStdString(socketPath().string()));
    }

private:
    QLocalServer server_;
};

// A socket that this live process listens on and never accepts from.
class SilentListener {
public:
    explicit SilentListener(bool keepOpen) {
        sockaddr_un address{};
        fillAddress(address, socketPath());
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 64);
        // Closed at once, the socket file stays behind as a process that died leaves it.
        if (!keepOpen) close();
    }
    ~SilentListener() { close(); }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

private:
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int fd_ = -1;
};

struct Expected {
    int exitCode = 0;             // 0 also for a start that keeps running as the instance
    std::string err;              // in standard error
    bool becomesInstance = false; // the start runs on as the one instance
    std::string instanceLine;     // what the live instance logs of the start
};

Expected expected(Running running, Start start) {
    if (start == Start::longUrl) return {1, "more than the 65536 a start may hand over", false};
    if (start == Start::controlUrl) return {1, "it holds a control character", false};
    switch (running) {
    case Running::none:
    case Running::staleSocket:
        return {0, "", true};
    case Running::liveInstance:
        return {0, "", false,
                start == Start::url ? "[qel] opened URL lumivane://brightness?level=0.5" : "[qel] reopen: "};
    case Running::refusingInstance: {
        std::string refusal = "the running Lumivane refused the request: ";
        refusal += kRefusingReason; // appended: GCC 12 misreads the concatenation's bounds
        return {1, refusal, false};
    }
    case Running::silentProcess:
        return {1, "(process " + std::to_string(::getpid()) + ") does not answer", false};
    }
    return {};
}

class InstanceTableTest : public testing::TestWithParam<Running> {};

std::string nameOf(const testing::TestParamInfo<Running>& info) {
    const char* names[] = {"none", "liveInstance", "refusingInstance", "staleSocket", "silentProcess"};
    return names[static_cast<int>(info.param)];
}

} // namespace

TEST_P(InstanceTableTest, ExactlyOneInstanceTheRightExitAndLineAndSettingsKeptOnRefusal) {
    XvfbServer server;
    ASSERT_TRUE(server.start());
    StandInTray tray(server.display()); // no main window at start: the program stays in the tray
    const Running running = GetParam();
    const auto settings = paths::configDir() / "defaults.json";
    std::filesystem::create_directories(settings.parent_path());
    std::ofstream(settings) << R"({"format": 1, "values": {"qv.kgdisplaysender.language": )"
                            << R"({"type": "string", "value": "english"}}})";
    std::unique_ptr<RunningProgram> live;
    std::unique_ptr<RefusingInstance> refusing;
    std::unique_ptr<SilentListener> silent;
    pid_t incumbent = 0; // the instance there is before each start
    switch (running) {
    case Running::none:
        break;
    case Running::liveInstance:
        live = std::make_unique<RunningProgram>(std::vector<std::string>{}, server.display());
        ASSERT_TRUE(live->isTheInstance());
        incumbent = live->pid();
        break;
    case Running::refusingInstance:
        refusing = std::make_unique<RefusingInstance>();
        incumbent = ::getpid();
        break;
    case Running::staleSocket:
        break;
    case Running::silentProcess:
        silent = std::make_unique<SilentListener>(true);
        incumbent = ::getpid();
        break;
    }
    for (const Start start : {Start::plain, Start::url, Start::longUrl, Start::controlUrl}) {
        const auto arguments = argumentsOf(start);
        SCOPED_TRACE("start " + std::to_string(static_cast<int>(start)));
        if (running == Running::none) std::filesystem::remove(socketPath()); // the last start's, killed
        if (running == Running::staleSocket) {
            SilentListener leftBehind(false);
        }
        if (!incumbent) {
            ASSERT_EQ(listenerPid(), 0);
        }
        const std::string settingsBefore = readFile(settings);
        const Expected want = expected(running, start);

        if (want.becomesInstance) {
            RunningProgram started(arguments, server.display());
            EXPECT_TRUE(started.isTheInstance());
            EXPECT_EQ(started.process.state(), QProcess::Running);
            continue; // ends with `started`: the next start finds no instance again
        }
        const Result result = run(arguments, server.display());
        EXPECT_EQ(result.exitCode, want.exitCode) << result.err;
        if (want.err.empty()) {
            EXPECT_EQ(result.err, "");
        } else {
            EXPECT_NE(result.err.find("lumivane-sender: "), std::string::npos) << result.err;
        }
        EXPECT_NE(result.err.find(want.err), std::string::npos) << result.err;
        EXPECT_EQ(listenerPid(), incumbent); // the one there was, or none
        if (want.exitCode != 0) {
            EXPECT_EQ(readFile(settings), settingsBefore);
        }
        if (!want.instanceLine.empty()) {
            EXPECT_TRUE(spinUntil([&] { return programLog().find(want.instanceLine) != std::string::npos; }))
                << programLog();
        }
    }
    if (live) {
        EXPECT_EQ(live->process.state(), QProcess::Running);
    }
}

INSTANTIATE_TEST_SUITE_P(Running, InstanceTableTest,
                         testing::Values(Running::none, Running::liveInstance, Running::refusingInstance,
                                         Running::staleSocket, Running::silentProcess),
                         nameOf);
