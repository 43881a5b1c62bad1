#include "platform/linux/XvfbExitCleanup.h"

#include "platform/linux/TerminationRestore.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace lumivane::XvfbExitCleanup {

namespace {

using namespace std::chrono_literals;

struct Server {
    int pidfd = -1;
    std::string number;
    std::string authorityFolder;
};

struct Live {
    std::mutex mutex;
    std::map<pid_t, Server> servers;
};

Live& live() {
    static auto* instance = new Live; // used from atexit and the SIGTERM watcher: never destroyed
    return *instance;
}

bool signalled(const Server& server, int signal) {
    return ::syscall(SYS_pidfd_send_signal, server.pidfd, signal, nullptr, 0) == 0;
}

// Waits until every listed server has ended or `within` has passed; true when all ended.
bool waitForEnd(const std::map<pid_t, Server>& servers, std::chrono::milliseconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    for (const auto& [pid, server] : servers) {
        for (;;) {
            pollfd exited{server.pidfd, POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            const int ready = ::poll(&exited, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
            if (ready > 0) break;
            if (ready == 0) return false;
        }
    }
    return true;
}

// The pid a server's lock file names, if it can be read.
pid_t lockOwner(const std::string& lockFile) {
    std::ifstream in(lockFile);
    long pid = -1;
    in >> pid;
    return in ? static_cast<pid_t>(pid) : -1;
}

void removeLeftovers(pid_t pid, const Server& server) {
    if (!server.number.empty()) {
        // A server that ended by SIGTERM took these away itself; one that had to be killed did not.
        const std::string lockFile = "/tmp/.X" + server.number + "-lock";
        if (lockOwner(lockFile) == pid) {
            ::unlink(("/tmp/.X11-unix/X" + server.number).c_str());
            ::unlink(lockFile.c_str());
        }
    }
    if (!server.authorityFolder.empty()) {
        ::unlink((server.authorityFolder + "/cookie").c_str());
        ::rmdir(server.authorityFolder.c_str());
    }
}

void endAll() {
    auto& state = live();
    std::lock_guard lock(state.mutex);
    if (state.servers.empty()) return;
    for (const auto& [pid, server] : state.servers)
        signalled(server, SIGTERM);
    if (!waitForEnd(state.servers, 2000ms)) {
        for (const auto& [pid, server] : state.servers)
            signalled(server, SIGKILL);
        waitForEnd(state.servers, 1000ms);
    }
    for (const auto& [pid, server] : state.servers) {
        ::waitpid(pid, nullptr, WNOHANG); // still our child: the launcher reaps only what it took out
        removeLeftovers(pid, server);
        ::close(server.pidfd);
    }
    state.servers.clear();
}

} // namespace

void install() {
    TerminationRestore::add(endAll);
}

void add(pid_t pid, int pidfd, const std::string& authorityFolder) {
    const int own = ::fcntl(pidfd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return;
    auto& state = live();
    std::lock_guard lock(state.mutex);
    state.servers[pid] = Server{own, {}, authorityFolder};
}

void setDisplay(pid_t pid, const std::string& number) {
    auto& state = live();
    std::lock_guard lock(state.mutex);
    if (auto found = state.servers.find(pid); found != state.servers.end()) found->second.number = number;
}

void forget(pid_t pid) {
    auto& state = live();
    std::lock_guard lock(state.mutex);
    auto found = state.servers.find(pid);
    if (found == state.servers.end()) return;
    ::close(found->second.pidfd);
    state.servers.erase(found);
}

} // namespace lumivane::XvfbExitCleanup
