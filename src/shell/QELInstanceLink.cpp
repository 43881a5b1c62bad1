#include "shell/QELInstanceLink.h"

#include "platform/Paths.h"
#include "platform/UnifiedLog.h"
#include "service/KGSenderAutomation.h"
#include "shell/QELLockFileCheck.h"

#include <QLockFile>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <csignal>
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
constexpr const char* kRefusal = "error ";
constexpr std::chrono::milliseconds kRetryPause{200};
constexpr size_t kMaxAnswerBytes = 1024;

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

bool fitsSocketAddress(const std::filesystem::path& socketPath) {
    return socketPath.string().size() < sizeof(sockaddr_un::sun_path);
}

enum class Reach { connected, busy, nobody };

// Never blocks: an instance whose backlog is full (it stopped accepting) is busy, not gone.
Reach connectTo(const std::filesystem::path& socketPath, int* connected) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = socketPath.string();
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

struct Answer {
    enum class Kind {
        acknowledged,
        refused, // any other answer
        closed,  // closed unanswered: the instance is quitting
        silent,  // nothing within the wait
    } kind = Kind::silent;
    std::string reason; // for refused
};

// The instance's one-line answer within `wait`.
Answer answerOn(int fd, std::chrono::milliseconds wait) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (text.find('\n') == std::string::npos && text.size() < kMaxAnswerBytes) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return {Answer::Kind::silent, {}};
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return {Answer::Kind::closed, {}};
        if (ready == 0) return {Answer::Kind::silent, {}};
        char buffer[256];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    if (text.empty()) return {Answer::Kind::closed, {}};
    if (text == kAcknowledgement) return {Answer::Kind::acknowledged, {}};
    std::string reason = text.substr(0, text.find('\n'));
    if (reason.rfind(kRefusal, 0) == 0) reason.erase(0, std::strlen(kRefusal));
    return {Answer::Kind::refused, logSafeField(reason)};
}

bool processAlive(int pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

} // namespace

std::optional<Paths> paths(std::string* error) {
    const auto made = lumivane::paths::runtimeDir(error);
    if (!made) return std::nullopt;
    const std::filesystem::path directory = *made;
    if (!ensurePrivateDirectory(directory, error)) return std::nullopt;
    Paths found{directory, directory / "sender.socket", directory / "sender.lock"};
    // A socket nobody can reach would let every start become an instance.
    if (!fitsSocketAddress(found.socket)) {
        if (error) *error = "the runtime folder's path is too long for a socket: " + found.socket.string();
        return std::nullopt;
    }
    return found;
}

std::optional<std::string> refusal(const QELCommandLine::ForwardedRequest& request) {
    for (const auto& url : request.urls)
        if (hasControlCharacter(url))
            return "refused the link " + logSafeField(url, 80) + ": it holds a control character";
    // An unknown link ends here, said as a refusal, rather than silently in the running program.
    for (const auto& url : request.urls)
        if (!KGSenderAutomation::knowsLink(QUrl(QString::fromStdString(url))))
            return "refused the link " + logSafeField(url, 80) +
                   ": it is no lumivane:// link this program knows (connect, disconnect or brightness)";
    const size_t bytes = encode(request).size();
    if (bytes > static_cast<size_t>(kMaxRequestBytes))
        return "refused the request: " + std::to_string(bytes) + " bytes, more than the " +
               std::to_string(kMaxRequestBytes) + " a start may hand over";
    return std::nullopt;
}

std::string refusalAnswer(const std::string& reason) {
    return kRefusal + reason + "\n";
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

namespace {

std::optional<ucred> peerCredentials(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return std::nullopt;
    return credentials;
}

} // namespace

std::optional<unsigned> peerUser(int fd) {
    if (auto credentials = peerCredentials(fd)) return credentials->uid;
    return std::nullopt;
}

std::optional<int> peerProcess(int fd) {
    if (auto credentials = peerCredentials(fd); credentials && credentials->pid > 0) return credentials->pid;
    return std::nullopt;
}

namespace {

// Nobody answers for the socket any more: it goes and this start listens in its place.
Claim becomeInstance(Claim& claim, std::unique_ptr<QLockFile> lock) {
    std::error_code ignored;
    std::filesystem::remove(claim.paths.socket, ignored);
    claim.outcome = Claim::Outcome::becameInstance;
    claim.lock = std::move(lock);
    return std::move(claim);
}

Claim fail(Claim& claim, Claim::Outcome outcome, std::string error) {
    claim.outcome = outcome;
    claim.error = std::move(error);
    return std::move(claim);
}

std::string silentInstance(const std::optional<int>& pid) {
    const std::string process = pid ? "process " + std::to_string(*pid) : std::string("its process");
    return "the running Lumivane (" + process +
           ") does not answer; this start leaves it running. Quit it (or end " + process +
           ") and start again";
}

} // namespace

Claim forwardOrClaim(const QELCommandLine::ForwardedRequest& request,
                     std::chrono::milliseconds takeOverAfter) {
    Claim claim;
    if (auto why = refusal(request)) return fail(claim, Claim::Outcome::refused, *why);
    std::string error;
    auto found = paths(&error);
    if (!found) return fail(claim, Claim::Outcome::failed, error);
    claim.paths = *found;
    const auto deadline = std::chrono::steady_clock::now() + takeOverAfter;
    const std::string message = encode(request);
    auto lock = std::make_unique<QLockFile>(QString::fromStdString(claim.paths.lock.string()));
    std::optional<int> lastListener;
    for (;;) {
        const auto left = std::max(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       deadline - std::chrono::steady_clock::now()),
                                   std::chrono::milliseconds(0));
        const auto check = QELLockFileCheck::clear(claim.paths.lock);
        if (!check.error.empty()) return fail(claim, Claim::Outcome::failed, check.error);
        if (!check.removed.empty()) claim.notices.push_back(check.removed);
        if (!lock->tryLock(static_cast<int>(left.count()) + 1000))
            return fail(claim, Claim::Outcome::failed,
                        "the single-instance lock stays taken (" + claim.paths.lock.string() + ")");
        int fd = -1;
        const Reach reach = connectTo(claim.paths.socket, &fd);
        if (reach == Reach::nobody) return becomeInstance(claim, std::move(lock)); // the socket is stale
        if (reach == Reach::connected) {
            const auto owner = peerUser(fd);
            if (!owner || *owner != ::getuid()) {
                ::close(fd);
                return fail(claim, Claim::Outcome::failed,
                            "refused the instance socket " + claim.paths.socket.string() +
                                ": it runs as user " +
                                (owner ? std::to_string(*owner) : std::string("unknown")));
            }
            lastListener = peerProcess(fd);
            const Answer answer = writeAll(fd, message)
                                      ? answerOn(fd, std::max(left, std::chrono::milliseconds(1)))
                                      : Answer{Answer::Kind::closed, {}};
            ::close(fd);
            switch (answer.kind) {
            case Answer::Kind::acknowledged:
                claim.outcome = Claim::Outcome::forwarded;
                return claim;
            case Answer::Kind::refused:
                return fail(claim, Claim::Outcome::refused,
                            "the running Lumivane refused the request: " + answer.reason);
            case Answer::Kind::silent:
            case Answer::Kind::closed:
                // Only an instance whose process is gone gives up its place; a quitting one
                // closes its listener, and the next connect finds nobody.
                if (lastListener && !processAlive(*lastListener))
                    return becomeInstance(claim, std::move(lock));
                break;
            }
        }
        lock->unlock();
        if (std::chrono::steady_clock::now() >= deadline)
            return fail(claim, Claim::Outcome::failed, silentInstance(lastListener));
        std::this_thread::sleep_for(kRetryPause);
    }
}

} // namespace lumivane::QELInstanceLink
