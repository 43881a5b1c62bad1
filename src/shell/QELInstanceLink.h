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

class QLocalServer;
class QLocalSocket;

namespace lumivane {

// One running instance per user. The first start listens on a local socket in a private (0700)
// folder under $XDG_RUNTIME_DIR; a second start hands its URLs, its launch action or a reopen to
// it and exits once they are acknowledged. A lock file serialises listening and connecting, and a
// socket is taken for stale only after a connect to it failed. Peers of another user are refused.
namespace QELInstanceLink {

inline constexpr std::chrono::seconds kTakeOverAfter{10};
inline constexpr int kMaxRequestBytes = 64 * 1024;

struct Paths {
    std::filesystem::path directory;
    std::filesystem::path socket;
    std::filesystem::path lock;
};
// Makes the folder (0700, ours) when missing; an error when it is not private to this user.
std::optional<Paths> paths(std::string* error);

// The request as sent on the socket, and read back (none when it is malformed).
std::string encode(const QELCommandLine::ForwardedRequest& request);
std::optional<QELCommandLine::ForwardedRequest> decode(const std::string& text);

// The user the other end of a connected Unix socket runs as; none when it cannot be told.
std::optional<unsigned> peerUser(int fd);

// Taken by the second start before any application object exists.
struct Claim {
    enum class Outcome {
        forwarded,      // the running instance acknowledged the request: exit 0
        becameInstance, // no instance answers: listen (the lock is held until then)
        failed,         // no instance could be reached nor become: exit with an error
    } outcome = Outcome::failed;
    std::string error;
    std::unique_ptr<QLockFile> lock; // held for becameInstance
    Paths paths;
};
Claim forwardOrClaim(const QELCommandLine::ForwardedRequest& request,
                     std::chrono::milliseconds takeOverAfter = kTakeOverAfter);

} // namespace QELInstanceLink

// The running instance's side: listens until quitting begins and hands each accepted request to
// `onRequest`, then acknowledges it. Main thread only.
class QELInstanceServer final : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const QELCommandLine::ForwardedRequest&)>;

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

private:
    void accept();
    void readFrom(QLocalSocket* socket);

    Handler onRequest_;
    std::function<bool()> quitting_;
    std::unique_ptr<QLocalServer> server_;
};

} // namespace lumivane
