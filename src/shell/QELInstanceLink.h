#pragma once
#include "shell/QELCommandLine.h"

#include <QLockFile>
#include <QObject>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLocalServer;
class QLocalSocket;

namespace lumivane {

// One running instance per user. The first start listens on a local socket in a private (0700)
// folder under $XDG_RUNTIME_DIR; a second start hands its URLs, its launch action or a reopen to
// it and exits once they are acknowledged. A refusal is an answer too: that start fails. A lock
// file serialises listening and connecting. A start takes over only from an instance that does not
// answer at all: nobody listens, or the process that listens is gone; a live instance that stays
// silent keeps its place and the start fails. Peers of another user are refused.
namespace QELInstanceLink {

// How long a second start waits for the running instance's answer, or for an instance that is
// quitting to let go of the socket.
inline constexpr std::chrono::seconds kTakeOverAfter{10};
inline constexpr int kMaxRequestBytes = 64 * 1024;

struct Paths {
    std::filesystem::path directory;
    std::filesystem::path socket;
    std::filesystem::path lock;
};
// Makes the folder (0700, ours) when missing; an error when it is not private to this user.
std::optional<Paths> paths(std::string* error);

// Why a start's request cannot be handed over: a link this program does not know or one with a
// control character, or a request past kMaxRequestBytes. Checked before connecting, so the running
// instance never sees it.
std::optional<std::string> refusal(const QELCommandLine::ForwardedRequest& request);

// The request as sent on the socket, and read back (none when it is malformed).
std::string encode(const QELCommandLine::ForwardedRequest& request);
std::optional<QELCommandLine::ForwardedRequest> decode(const std::string& text);

// The user the other end of a connected Unix socket runs as; none when it cannot be told.
std::optional<unsigned> peerUser(int fd);
// The process at the other end (for a connecting start, the one that listens); none when unknown.
std::optional<int> peerProcess(int fd);

// The instance's answers: an acknowledgement, or "error" and why.
inline constexpr const char* kAcknowledgement = "ok\n";
std::string refusalAnswer(const std::string& reason);

// Taken by the second start before any application object exists.
struct Claim {
    enum class Outcome {
        forwarded,      // the running instance acknowledged the request: exit 0
        becameInstance, // no instance answers: listen (the lock is held until then)
        refused,        // this start or the running instance refused the request: exit 1
        failed,         // no instance could be reached nor become: exit 1
    } outcome = Outcome::failed;
    std::string error;               // for refused and failed: one line for standard error
    std::unique_ptr<QLockFile> lock; // held for becameInstance
    Paths paths;
    // What the claim mended on its way (something that was no lock file at the lock's place), one
    // line each, for standard error and the log.
    std::vector<std::string> notices;
};
Claim forwardOrClaim(const QELCommandLine::ForwardedRequest& request,
                     std::chrono::milliseconds takeOverAfter = kTakeOverAfter);

} // namespace QELInstanceLink

// The running instance's side: listens until quitting begins and hands each accepted request to
// `onRequest`, then acknowledges it, or refuses it with the reason `onRequest` gives (what it
// cannot do, so that the start that handed it says so). Main thread only.
class QELInstanceServer final : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<std::optional<std::string>(const QELCommandLine::ForwardedRequest&)>;

    explicit QELInstanceServer(Handler onRequest, QObject* parent = nullptr);
    ~QELInstanceServer() override;

    // Asked at each new connection: once it is true the listener closes and the peer goes
    // unanswered, so that start becomes the instance.
    void setQuitting(std::function<bool()> quitting) { quitting_ = std::move(quitting); }
    // Listens at the claimed socket and releases the claim's lock.
    bool listen(QELInstanceLink::Claim& claim);
    // Stops listening (the socket file goes): a new start becomes the instance.
    void close();
    bool isListening() const;

Q_SIGNALS:
    // Listening stopped: what goes with owning the socket goes now.
    void closed();

private:
    void accept();
    void readFrom(QLocalSocket* socket);
    // The one-line answer, then the connection closes.
    void answer(QLocalSocket* socket, const std::string& text);
    void refuse(QLocalSocket* socket, const std::string& why);

    Handler onRequest_;
    std::function<bool()> quitting_;
    std::unique_ptr<QLocalServer> server_;
};

} // namespace lumivane
