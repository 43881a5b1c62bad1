#pragma once
// The built program in processes of its own: how the program tests start it and look at it.
#include "ShellTestKit.h"

#include "shell/QELInstanceLink.h"
#include "testing/BuildPaths.h"
#include "testing/EventLoop.h"
#include "testing/SignalProcess.h"
#include "testing/TiedChild.h"

#include <QProcess>

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lumivane::testkit {

// Owns the tray selection of screen 0, as an XEmbed tray does, so the program finds a tray host
// and does not show its main window at start.
class StandInTray {
public:
    explicit StandInTray(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
        if (xcb_connection_has_error(c_)) return;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        const xcb_window_t window = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const char* name = "_NET_SYSTEM_TRAY_S0";
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(std::strlen(name)), name), nullptr);
        if (!atom) return;
        xcb_set_selection_owner(c_, window, atom->atom, XCB_CURRENT_TIME);
        std::free(atom);
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }
    ~StandInTray() { xcb_disconnect(c_); }
    StandInTray(const StandInTray&) = delete;
    StandInTray& operator=(const StandInTray&) = delete;

private:
    xcb_connection_t* c_;
};

// What ends the program without its quit: a logout, a stop of the user's service, a closed
// terminal, Ctrl+C and Ctrl+\ in it.
inline constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

// One way the program is ended by a signal: with its event loop there to take the signal, or with
// its main thread stuck, so that only the watcher's fallback ends it.
struct SignalEnding {
    int signal;
    bool mainThreadStuck;
};

// Each ending signal taken by the event loop, then a SIGTERM that finds the main thread stuck.
inline std::vector<SignalEnding> signalEndings() {
    std::vector<SignalEnding> endings;
    for (const int signal : kEndingSignals)
        endings.push_back({signal, false});
    endings.push_back({SIGTERM, true});
    return endings;
}

// SIGQUIT's own action writes a core file: none from the programs a test ends with it.
class NoCoreFiles {
public:
    NoCoreFiles() {
        if (::getrlimit(RLIMIT_CORE, &former_) != 0) return;
        rlimit none = former_;
        none.rlim_cur = 0;
        set_ = ::setrlimit(RLIMIT_CORE, &none) == 0;
    }
    ~NoCoreFiles() {
        if (set_) ::setrlimit(RLIMIT_CORE, &former_);
    }
    NoCoreFiles(const NoCoreFiles&) = delete;
    NoCoreFiles& operator=(const NoCoreFiles&) = delete;

private:
    rlimit former_{};
    bool set_ = false;
};

// Holds one thread of the program alone (its main thread: the program's own id), as a call that
// never returns would, while its other threads run on: ptrace stops one thread where SIGSTOP stops
// them all. With `heldWhere`, the thread is let go and taken again until it is stopped where that
// says (in a call that holds no lock another thread needs, say). Let go by release() or when this
// goes, should the process still live.
class StoppedThread {
public:
    explicit StoppedThread(pid_t tid, const std::function<bool(pid_t)>& heldWhere = {}) : tid_(tid) {
        const int attempts = heldWhere ? 500 : 1;
        for (int attempt = 0; attempt < attempts && !stopped_; ++attempt) {
            if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (::ptrace(PTRACE_SEIZE, tid, nullptr, nullptr) != 0) {
                error_ = std::string("cannot trace the thread: ") + std::strerror(errno);
                return;
            }
            int status = 0;
            if (::ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr) != 0)
                error_ = std::string("cannot stop the thread: ") + std::strerror(errno);
            else if (::waitpid(tid, &status, __WALL) != tid || !WIFSTOPPED(status))
                error_ = "the thread did not stop";
            else if (heldWhere && !heldWhere(tid))
                error_ = "the thread was never found where it was to be held";
            else
                stopped_ = true;
            if (!stopped_) ::ptrace(PTRACE_DETACH, tid, nullptr, nullptr);
        }
    }
    ~StoppedThread() { release(); }
    StoppedThread(const StoppedThread&) = delete;
    StoppedThread& operator=(const StoppedThread&) = delete;
    bool stopped() const { return stopped_; }
    const std::string& error() const { return error_; }
    void release() {
        if (stopped_) ::ptrace(PTRACE_DETACH, tid_, nullptr, nullptr);
        stopped_ = false;
    }
    // Whether the process has ended meanwhile, taking the held thread with it: its end is told to
    // this tracer, and the process's to its parent only once this has taken it.
    bool ended() {
        int status = 0;
        if (stopped_ && ::waitpid(tid_, &status, __WALL | WNOHANG) == tid_ &&
            (WIFEXITED(status) || WIFSIGNALED(status)))
            stopped_ = false;
        return !stopped_;
    }

private:
    pid_t tid_;
    bool stopped_ = false;
    std::string error_;
};

struct Result {
    int exitCode = -1;
    std::string out;
    std::string err;
};

inline QProcessEnvironment environmentFor(const std::string& display) {
    auto environment = QProcessEnvironment::systemEnvironment();
    // A sanitizer build checks its leaks at the end, also an end by signal: what the libraries it
    // streams through keep is theirs (tests/lsan.supp), as on the app's road.
    if (const auto suppressions = sourceFolder() / "tests" / "lsan.supp";
        std::filesystem::exists(suppressions)) {
        const QString former = environment.value("LSAN_OPTIONS");
        environment.insert("LSAN_OPTIONS", "suppressions=" + QString::fromStdString(suppressions.string()) +
                                               (former.isEmpty() ? "" : ":" + former));
    }
    environment.remove("QT_QPA_PLATFORM");
    if (display.empty())
        environment.remove("DISPLAY");
    else {
        environment.insert("DISPLAY", QString::fromStdString(display));
        environment.insert("QT_QPA_PLATFORM", "xcb");
    }
    return environment;
}

// Starts the built program; a start the system refused (no process to fork on a busy machine) is
// tried again, since no run of the program took place. False when it never started. The program
// starts with every signal's default handling, none blocked, whatever the test's own start left
// ignored or blocked (nohup, a script's start in the background): it keeps an ending signal that
// was ignored at its start, and a test that sent it one would wait in vain.
inline bool startProgram(QProcess& process, const std::vector<std::string>& arguments) {
    process.setChildProcessModifier(defaultSignalsBeforeExec);
    for (int attempt = 0; attempt < 3; ++attempt) {
        process.start(QString::fromStdString(builtProgram("lumivane-sender")), qtArguments(arguments));
        if (process.waitForStarted(60000)) return true;
        std::fprintf(stderr, "the program did not start (%s)\n", process.errorString().toUtf8().constData());
        if (process.error() != QProcess::FailedToStart) return false;
    }
    return false;
}

inline Result run(const std::vector<std::string>& arguments, const std::string& display = {}) {
    QProcess process;
    process.setProcessEnvironment(environmentFor(display));
    Result result;
    if (!startProgram(process, arguments)) {
        // A start that never ran reads as exit code 0 with nothing said: say what it was instead.
        result.err = "the program did not start: " + process.errorString().toStdString();
        return result;
    }
    // The loop keeps turning meanwhile: a test may serve the instance socket itself.
    if (!spinUntil([&] { return process.state() == QProcess::NotRunning; }, std::chrono::seconds(120))) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput().toStdString();
    result.err = process.readAllStandardError().toStdString();
    return result;
}

inline std::vector<std::filesystem::path> filesUnder(const std::filesystem::path& root) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (!entry.is_directory()) files.push_back(entry.path());
    return files;
}

// The process listening at the instance socket, by its credentials; 0 when none answers.
inline pid_t listenerPid() {
    std::string error;
    const auto paths = QELInstanceLink::paths(&error);
    if (!paths) return 0;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, paths->socket.c_str(), sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0); // a full backlog is no answer
    pid_t pid = 0;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        ucred credentials{};
        socklen_t size = sizeof credentials;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0) pid = credentials.pid;
    }
    ::close(fd);
    return pid;
}

// A running instance of the program on the test's own X server.
struct RunningProgram {
    QProcess process;
    // Its output goes to the test's own, unless `channels` keeps some for the test to read.
    RunningProgram(const std::vector<std::string>& arguments, const std::string& display,
                   QProcess::ProcessChannelMode channels = QProcess::ForwardedChannels) {
        process.setProcessEnvironment(environmentFor(display));
        process.setProcessChannelMode(channels);
        startProgram(process, arguments);
    }
    ~RunningProgram() {
        signalProcess(static_cast<pid_t>(process.processId()), SIGCONT);
        process.kill();
        process.waitForFinished(20000);
    }
    pid_t pid() const { return static_cast<pid_t>(process.processId()); }
    // Listening, and done with the lock that guards listening.
    bool isTheInstance() {
        std::string error;
        const auto paths = QELInstanceLink::paths(&error);
        return paths &&
               spinUntil([&] { return listenerPid() == pid() && !std::filesystem::exists(paths->lock); },
                         std::chrono::seconds(90));
    }
};

// Runs the X driver (lumivane-xdriver) on the test's display; its standard output, or nothing when
// it failed.
inline std::optional<std::string> drive(const std::string& display,
                                        const std::vector<std::string>& arguments) {
    QProcess driver;
    driver.setProcessEnvironment(environmentFor(display));
    driver.start(QString::fromStdString(builtProgram("lumivane-xdriver")), qtArguments(arguments));
    if (!driver.waitForFinished(90000) || driver.exitStatus() != QProcess::NormalExit ||
        driver.exitCode() != 0)
        return std::nullopt;
    return driver.readAllStandardOutput().toStdString();
}

// Gives the program's main window the keyboard focus, as a window manager does on a click there.
inline bool focusMainWindow(const std::string& display) {
    const auto area = drive(display, {"window", "lumivane-sender", "60"});
    int x = 0, y = 0, width = 0, height = 0;
    if (!area || std::sscanf(area->c_str(), "%d %d %d %d", &x, &y, &width, &height) != 4) return false;
    return drive(display, {"focus-at", std::to_string(x + width / 2), std::to_string(y + height / 2)}) &&
           drive(display, {"wait-focus", "lumivane-sender", "30"});
}

} // namespace lumivane::testkit
