#include "shell/QELInstanceLink.h"

#include "platform/Paths.h"

#include <QLockFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace lumivane::QELInstanceLink {

namespace {

constexpr const char* kHeader = "lumivane-instance 1";
constexpr const char* kAcknowledgement = "ok\n";
constexpr std::chrono::milliseconds kRetryPause{200};
constexpr std::chrono::milliseconds kAnswerWait{5000};

bool hasControlCharacter(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

std::string errnoText(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// A private folder of this user's: made 0700, and refused when someone else owns it or it is a link.
bool ensurePrivateDirectory(const std::filesystem::path& path, std::string* error) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error) *error = errnoText("cannot make " + path.string());
        return false;
    }
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        if (error) *error = path.string() + " is not a folder";
        return false;
    }
    if (info.st_uid != ::getuid()) {
        if (error) *error = path.string() + " belongs to another user";
        return false;
    }
    if ((info.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) {
        if (error) *error = errnoText("cannot make " + path.string() + " private");
        return false;
    }
    return true;
}

enum class Reach { connected, busy, nobody };

// Never blocks: an instance whose backlog is full (it stopped accepting) is busy, not gone.
Reach connectTo(const std::filesystem::path& socketPath, int* connected) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = socketPath.string();
    if (text.size() >= sizeof address.sun_path) return Reach::nobody;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return Reach::nobody;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        const bool busy = errno == EAGAIN;
        ::close(fd);
        return busy ? Reach::busy : Reach::nobody;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    *connected = fd;
    return Reach::connected;
}

bool writeAll(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// The instance's answer within `wait`: true only for the acknowledgement.
bool acknowledged(int fd, std::chrono::milliseconds wait) {
    std::string answer;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (answer.size() < std::strlen(kAcknowledgement)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char buffer[16];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false; // closed unanswered: the instance is going away
        answer.append(buffer, static_cast<size_t>(n));
    }
    return answer.rfind(kAcknowledgement, 0) == 0;
}

} // namespace

std::optional<Paths> paths(std::string* error) {
    const auto made = lumivane::paths::runtimeDir(error);
    if (!made) return std::nullopt;
    const std::filesystem::path directory = *made;
    if (!ensurePrivateDirectory(directory, error)) return std::nullopt;
    return Paths{directory, directory / "sender.socket", directory / "sender.lock"};
}

std::string encode(const QELCommandLine::ForwardedRequest& request) {
    std::string text = std::string(kHeader) + "\n";
    for (const auto& url : request.urls)
        if (!hasControlCharacter(url)) text += "url " + url + "\n";
    if (request.reopen) text += "reopen\n";
    return text + "end\n";
}

std::optional<QELCommandLine::ForwardedRequest> decode(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line) || line != kHeader) return std::nullopt;
    QELCommandLine::ForwardedRequest request;
    while (std::getline(lines, line)) {
        if (line == "end") return lines.peek() == EOF ? std::optional(request) : std::nullopt;
        if (line == "reopen")
            request.reopen = true;
        else if (line.rfind("url ", 0) == 0 && line.size() > 4 && !hasControlCharacter(line))
            request.urls.push_back(line.substr(4));
        else
            return std::nullopt;
    }
    return std::nullopt; // no end line: cut short
}

std::optional<unsigned> peerUser(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return std::nullopt;
    return credentials.uid;
}

namespace {

// The instance accepts but never answers: it is hung or ending. Its socket goes and this start
// listens in its place.
Claim takeOver(Claim& claim, std::unique_ptr<QLockFile> lock) {
    if (!lock->tryLock(static_cast<int>(kAnswerWait.count()))) {
        claim.error = "the single-instance lock stays taken (" + claim.paths.lock.string() + ")";
        return std::move(claim);
    }
    std::error_code ignored;
    std::filesystem::remove(claim.paths.socket, ignored);
    claim.outcome = Claim::Outcome::becameInstance;
    claim.lock = std::move(lock);
    return std::move(claim);
}

} // namespace

Claim forwardOrClaim(const QELCommandLine::ForwardedRequest& request,
                     std::chrono::milliseconds takeOverAfter) {
    Claim claim;
    std::string error;
    auto found = paths(&error);
    if (!found) {
        claim.error = error;
        return claim;
    }
    claim.paths = *found;
    const auto deadline = std::chrono::steady_clock::now() + takeOverAfter;
    const std::string message = encode(request);
    auto lock = std::make_unique<QLockFile>(QString::fromStdString(claim.paths.lock.string()));
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (!lock->tryLock(static_cast<int>(std::max<int64_t>(left.count(), 0)) + 1000)) {
            claim.error = "the single-instance lock stays taken (" + claim.paths.lock.string() + ")";
            return claim;
        }
        int fd = -1;
        const Reach reach = connectTo(claim.paths.socket, &fd);
        if (reach == Reach::nobody) {
            // Nobody listens: the socket, if any, is stale.
            std::error_code ignored;
            std::filesystem::remove(claim.paths.socket, ignored);
            claim.outcome = Claim::Outcome::becameInstance;
            claim.lock = std::move(lock);
            return claim;
        }
        if (reach == Reach::busy) {
            lock->unlock();
            if (std::chrono::steady_clock::now() >= deadline) return takeOver(claim, std::move(lock));
            std::this_thread::sleep_for(kRetryPause);
            continue;
        }
        const auto owner = peerUser(fd);
        if (!owner || *owner != ::getuid()) {
            ::close(fd);
            claim.error = "refused the instance socket " + claim.paths.socket.string() +
                          ": it runs as user " + (owner ? std::to_string(*owner) : std::string("unknown"));
            return claim;
        }
        const bool done =
            writeAll(fd, message) &&
            acknowledged(fd, std::min(kAnswerWait, std::max(left, std::chrono::milliseconds(1))));
        ::close(fd);
        lock->unlock();
        if (done) {
            claim.outcome = Claim::Outcome::forwarded;
            return claim;
        }
        if (std::chrono::steady_clock::now() >= deadline) return takeOver(claim, std::move(lock));
        std::this_thread::sleep_for(kRetryPause);
    }
}

} // namespace lumivane::QELInstanceLink
