#include "platform/linux/XvfbExitCleanup.h"

#include "platform/linux/TerminationRestore.h"
#include "platform/linux/XDisplayAccess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/stat.h>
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

bool processGone(pid_t pid) {
    return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
}

// A file or folder of this user's, never followed through a link.
bool ours(const std::string& path, mode_t type) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == type && st.st_uid == ::geteuid();
}

// The digits of `name` between `prefix` and `suffix`, when that is all it holds.
std::string numberIn(const std::string& name, const std::string& prefix, const std::string& suffix) {
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return {};
    const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return {};
    return digits;
}

template <typename Visit> void forEachEntry(const std::string& folder, Visit visit) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir))
        visit(std::string(entry->d_name));
    ::closedir(dir);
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

void removeLeftoversOfDeadServers() {
    forEachEntry("/tmp", [](const std::string& name) {
        const std::string number = numberIn(name, ".X", "-lock");
        const std::string lockFile = "/tmp/" + name;
        if (number.empty() || !ours(lockFile, S_IFREG) || !processGone(lockOwner(lockFile))) return;
        const std::string socket = "/tmp/.X11-unix/X" + number;
        if (ours(socket, S_IFSOCK)) ::unlink(socket.c_str());
        ::unlink(lockFile.c_str());
    });
    for (const auto& base : xAuthorityFolderBases())
        forEachEntry(base, [&](const std::string& name) {
            if (name.compare(0, std::strlen(kXAuthorityFolderPrefix), kXAuthorityFolderPrefix) != 0) return;
            const auto dash = name.find('-', std::strlen(kXAuthorityFolderPrefix));
            if (dash == std::string::npos) return;
            const std::string maker = numberIn(name.substr(0, dash), kXAuthorityFolderPrefix, "");
            const std::string folder = base + "/" + name;
            if (maker.empty() || !ours(folder, S_IFDIR) || !processGone(std::stoi(maker))) return;
            ::unlink((folder + "/cookie").c_str());
            ::rmdir(folder.c_str());
        });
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
