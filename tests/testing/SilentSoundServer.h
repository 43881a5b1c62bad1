#pragma once
#include "testing/TempHome.h"

#include <atomic>
#include <string>
#include <thread>

namespace lumivane::testkit {

// A sound server's socket that takes every connection and never says a word, as a hung server
// does; this process's sound clients are pointed at it while the object lives. It counts the
// connections it took and those their client has since closed, so a test knows a start is still
// waiting for an answer (taken, not closed) and when a client gave up on it.
class SilentSoundServer {
public:
    SilentSoundServer();
    ~SilentSoundServer();
    SilentSoundServer(const SilentSoundServer&) = delete;
    SilentSoundServer& operator=(const SilentSoundServer&) = delete;

    // False when the socket could not be made; `reason` says why.
    bool listening(std::string* reason = nullptr) const;
    int taken() const { return taken_.load(); }
    int closedByClient() const { return closed_.load(); }
    // A client is connected and waiting for an answer.
    bool holdsAClient() const { return taken() > closedByClient(); }

private:
    void serve();

    TempDir dir_;
    int listenFd_ = -1;
    int stopFd_ = -1;
    std::string failure_;
    std::thread thread_;
    std::atomic<int> taken_{0};
    std::atomic<int> closed_{0};
    bool hadServer_ = false;
    std::string previousServer_;
};

} // namespace lumivane::testkit
