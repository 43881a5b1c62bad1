#include "platform/linux/XvfbExitCleanup.h"

#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/linux/TerminationRestore.h"
#include "platform/linux/XDisplayAccess.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace lumivane::XvfbExitCleanup {

namespace {

using namespace std::chrono_literals;

// One socket file, told from one made later under its name: the freed inode number may be given
// again at once (ext4 does), its change time then differs.
struct SocketFile {
    dev_t device = 0;
    ino_t inode = 0;
    timespec changed{};

    bool operator==(const SocketFile& other) const {
        return device == other.device && inode == other.inode && changed.tv_sec == other.changed.tv_sec &&
               changed.tv_nsec == other.changed.tv_nsec;
    }
    std::string text() const {
        return std::to_string(device) + " " + std::to_string(inode) + " " + std::to_string(changed.tv_sec) +
               " " + std::to_string(changed.tv_nsec);
    }
    static std::optional<SocketFile> parse(std::istream& in) {
        unsigned long long device = 0, inode = 0;
        long long seconds = 0;
        long nanoseconds = 0;
        if (!(in >> device >> inode >> seconds >> nanoseconds) || nanoseconds < 0 || nanoseconds > 999999999)
            return std::nullopt;
        SocketFile file;
        file.device = static_cast<dev_t>(device);
        file.inode = static_cast<ino_t>(inode);
        file.changed = {static_cast<time_t>(seconds), nanoseconds};
        return file;
    }
};

struct Server {
    int pidfd = -1;
    std::string number;
    std::string authorityFolder;
    std::string recordFolder;
    std::string record;               // the record file, once written
    std::optional<SocketFile> socket; // the socket the server made, once it listens
};

// A live server's record: "lumivane-xsocket-<server pid>" holding "<display number> <socket
// file>". Records of older runs hold the inode alone; they name no socket any more.
constexpr const char* kSocketRecordPrefix = "lumivane-xsocket-";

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
    // In /tmp, where anyone may have put a FIFO in its place: never waited on.
    const auto bytes = readWholeFile(lockFile, 64, nullptr);
    if (!bytes) return -1;
    std::istringstream in(std::string(bytes->begin(), bytes->end()));
    long pid = -1;
    in >> pid;
    return in ? static_cast<pid_t>(pid) : -1;
}

// Gone, or a zombie waiting for its reaper: its files and sockets are closed either way.
bool processGone(pid_t pid) {
    if (pid <= 0) return false;
    if (::kill(pid, 0) != 0) return errno == ESRCH;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')'); // the name may hold spaces and parentheses
    return close != std::string::npos && line.compare(close, 3, ") Z") == 0;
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

std::string socketPath(const std::string& number) {
    return "/tmp/.X11-unix/X" + number;
}

// Display `number`'s X socket when it is this user's.
std::optional<SocketFile> socketFile(const std::string& number) {
    struct stat st {};
    if (::lstat(socketPath(number).c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid())
        return std::nullopt;
    return SocketFile{st.st_dev, st.st_ino, st.st_ctim};
}

bool nobodyListens(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool refused = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
                         errno == ECONNREFUSED;
    ::close(fd);
    return refused;
}

// The socket a server made, once that server has ended: only while it is still the same file
// (a server elsewhere, in another network namespace, may have taken the number and made its
// own) and nothing listens on it.
void removeDeadServersSocket(pid_t pid, const std::string& number, const std::optional<SocketFile>& made) {
    if (number.empty() || !made || socketFile(number) != made || !nobodyListens(socketPath(number))) return;
    ::unlink(socketPath(number).c_str());
    const std::string lockFile = "/tmp/.X" + number + "-lock"; // not written with -displayfd
    if (lockOwner(lockFile) == pid) ::unlink(lockFile.c_str());
}

template <typename Visit> void forEachEntry(const std::string& folder, Visit visit) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir))
        visit(std::string(entry->d_name));
    ::closedir(dir);
}

// For a server that has ended: what it did not take away itself (one that had to be killed, or
// died, takes nothing), and its record.
void removeSocketAndRecord(pid_t pid, const Server& server) {
    removeDeadServersSocket(pid, server.number, server.socket);
    if (!server.record.empty()) ::unlink(server.record.c_str());
}

void removeLeftovers(pid_t pid, const Server& server) {
    removeSocketAndRecord(pid, server);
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

void add(pid_t pid, int pidfd, const std::string& authorityFolder, const std::string& recordFolder) {
    const int own = ::fcntl(pidfd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return;
    auto& state = live();
    std::lock_guard lock(state.mutex);
    Server server;
    server.pidfd = own;
    server.authorityFolder = authorityFolder;
    server.recordFolder = recordFolder;
    state.servers[pid] = std::move(server);
}

void setDisplay(pid_t pid, const std::string& number) {
    auto& state = live();
    std::lock_guard lock(state.mutex);
    auto found = state.servers.find(pid);
    if (found == state.servers.end()) return;
    Server& server = found->second;
    server.number = number;
    server.socket = socketFile(number);
    if (!server.socket || server.recordFolder.empty()) return;
    const std::string record = server.recordFolder + "/" + kSocketRecordPrefix + std::to_string(pid);
    if (writeFileAtomically(record, number + " " + server.socket->text() + "\n", 0600))
        server.record = record;
}

std::optional<std::string> recordFolder() {
    const auto folder = paths::runtimeDir();
    if (!folder) return std::nullopt;
    return folder->string();
}

void removeLeftoversOfDeadServers() {
    // Older runs kept their records where the cookie folders are, a shared /tmp among them, with
    // the inode alone: those records go, and the sockets they name stay.
    std::vector<std::string> folders = xAuthorityFolderBases();
    if (const auto own = recordFolder();
        own && std::find(folders.begin(), folders.end(), *own) == folders.end())
        folders.insert(folders.begin(), *own);
    for (const auto& base : folders)
        forEachEntry(base, [&](const std::string& name) {
            const std::string server = numberIn(name, kSocketRecordPrefix, "");
            const std::string record = base + "/" + name;
            if (server.empty() || !ours(record, S_IFREG) || !processGone(std::stoi(server))) return;
            // A record is a line of five numbers; anything longer is not one of ours.
            if (auto bytes = readWholeFile(record, 128, nullptr)) {
                std::istringstream line(std::string(bytes->begin(), bytes->end()));
                std::string number;
                if (line >> number && !numberIn(number, "", "").empty())
                    removeDeadServersSocket(std::stoi(server), number, SocketFile::parse(line));
            }
            ::unlink(record.c_str());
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
    removeSocketAndRecord(pid, found->second);
    ::close(found->second.pidfd);
    state.servers.erase(found);
}

} // namespace lumivane::XvfbExitCleanup
