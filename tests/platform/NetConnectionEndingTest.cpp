// How NetConnection dials that get no answer, streams that end and cancelled connections behave.
#include "NetTestSupport.h"

#include "platform/NetConnection.h"

#include "testing/DroppedPackets.h"
#include "testing/PrivateNetwork.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

using namespace lumivane;
using namespace lumivane::nettest;
using namespace std::chrono_literals;
using Kind = NetConnection::State::Kind;

namespace {

class NetConnectionEndingTest : public ConnectionFixture {};

// A listener whose accept queue is full: the kernel drops every further SYN, so a dial hangs.
struct SilentListener {
    Listener listener{"127.0.0.1", kPort, 0};
    std::vector<int> fillers;

    SilentListener() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(kPort);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int i = 0; i < 2; ++i) {
            int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
            fillers.push_back(fd);
        }
        std::this_thread::sleep_for(200ms); // let the handshakes of the fillers finish
    }
    ~SilentListener() {
        for (int fd : fillers)
            ::close(fd);
    }
};

// A receiver that goes on sending heartbeats while it reads the connection's stream to its end,
// as a real one does; with hangsUp it then hangs up too, else it keeps sending until it goes.
class ChattyPeer {
public:
    ChattyPeer(int fd, bool hangsUp) : fd_(fd), hangsUp_(hangsUp) {
        writer_ = std::thread([this] { beat(); });
        reader_ = std::thread([this] { read(); });
    }
    ~ChattyPeer() {
        reader_.join();
        stopBeating();
        ::close(fd_);
    }

    struct Outcome {
        std::vector<uint8_t> got;
        int endError = 0; // 0: the stream ended; else the errno the read failed with
    };
    // What was read until the stream ended (or failed), after at most `timeout`.
    std::optional<Outcome> outcome(std::chrono::milliseconds timeout = 10s) {
        if (ended_.wait_for(timeout) != std::future_status::ready) return std::nullopt;
        return ended_.get();
    }

private:
    void beat() {
        const std::vector<uint8_t> heartbeat(32, 0x48);
        std::unique_lock lock(mutex_);
        while (!stop_) {
            lock.unlock();
            const ssize_t n = ::send(fd_, heartbeat.data(), heartbeat.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            lock.lock();
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return;
            changed_.wait_for(lock, 2ms, [&] { return stop_; }); // a heartbeat's pace
        }
    }
    void stopBeating() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        if (writer_.joinable()) writer_.join();
    }
    void read() {
        Outcome outcome;
        std::vector<uint8_t> buffer(64 * 1024);
        for (;;) {
            pollfd readable{fd_, POLLIN, 0};
            if (::poll(&readable, 1, 10000) != 1) {
                outcome.endError = ETIMEDOUT;
                break;
            }
            const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
            if (n < 0) {
                if (errno == EINTR) continue;
                outcome.endError = errno;
                break;
            }
            if (n == 0) break;
            outcome.got.insert(outcome.got.end(), buffer.begin(), buffer.begin() + n);
        }
        if (hangsUp_) {
            stopBeating();
            ::shutdown(fd_, SHUT_WR);
        }
        promise_.set_value(std::move(outcome));
    }

    const int fd_;
    const bool hangsUp_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stop_ = false;
    std::promise<Outcome> promise_;
    std::future<Outcome> ended_ = promise_.get_future();
    std::thread writer_;
    std::thread reader_;
};

std::vector<uint8_t> largeMessage() {
    std::vector<uint8_t> message(200 * 1024);
    for (size_t i = 0; i < message.size(); ++i)
        message[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return message;
}

} // namespace

TEST_F(NetConnectionEndingTest, DialWithoutAnswerStaysPreparingUntilCancelled) {
    SilentListener silent;
    ASSERT_TRUE(silent.listener.ok());
    auto connection = dial("127.0.0.1");
    auto send = sendTracked(*connection, bytes("never"));
    EXPECT_FALSE(recorder->waitForState(Kind::ready, 1500ms));
    EXPECT_EQ(kinds(), std::vector{Kind::preparing});

    connection->cancel();
    ASSERT_TRUE(recorder->waitForState(Kind::cancelled));
    EXPECT_EQ(kinds(), (std::vector{Kind::preparing, Kind::cancelled}));
    ASSERT_TRUE(arrives(send));
    EXPECT_EQ(send.get(), NetError::posix(ECANCELED));
}

TEST_F(NetConnectionEndingTest, DropTimeEndsADialWithoutAnswer) {
    SilentListener silent;
    NetParameters parameters;
    parameters.connectionDropTime = 2s;
    const auto started = std::chrono::steady_clock::now();
    auto connection = dial("127.0.0.1", parameters);
    ASSERT_TRUE(recorder->waitForState(Kind::failed, 15s));
    EXPECT_EQ(recorder->states().back().error, NetError::posix(ETIMEDOUT));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

TEST_F(NetConnectionEndingTest, FinalMessageEndsOurSideOfTheStreamAfterItsBytes) {
    Listener listener;
    auto connection = dial("127.0.0.1");
    int peer = listener.accept();
    ASSERT_GE(peer, 0);
    auto teardown = sendTracked(*connection, bytes("teardown"), NetContentContext::finalMessage);
    EXPECT_EQ(readExactly(peer, 8), bytes("teardown"));
    EXPECT_TRUE(seesEndOfStream(peer));
    ASSERT_TRUE(arrives(teardown));
    EXPECT_EQ(teardown.get(), std::nullopt);

    // Nothing can follow the final message, but the other direction still works.
    auto after = sendTracked(*connection, bytes("more"));
    ASSERT_TRUE(arrives(after));
    EXPECT_EQ(after.get(), NetError::posix(EPIPE));
    ASSERT_TRUE(writeAll(peer, bytes("ack")));
    auto reply = receiveOnce(*connection, 3, 16);
    ASSERT_TRUE(arrives(reply));
    EXPECT_EQ(reply.get().data, bytes("ack"));
    ::close(peer);
}

// A program's end cancels every connection: a final message handed over just before (a failure
// record, a teardown) still leaves first, every time.
TEST_F(NetConnectionEndingTest, AProgramsEndLetsAQueuedFinalMessageOutFirst) {
    Listener listener;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        recorder = std::make_shared<Recorder>();
        auto connection = dial("127.0.0.1");
        int peer = listener.accept();
        ASSERT_GE(peer, 0);
        ASSERT_TRUE(recorder->waitForState(Kind::ready));
        connection->send(bytes("failure"), NetContentContext::finalMessage, true,
                         NetSendCompletion::idempotent());
        EXPECT_TRUE(NetConnection::cancelAllAndWait(2s));
        EXPECT_EQ(readExactly(peer, 7, 2s), bytes("failure"));
        EXPECT_TRUE(seesEndOfStream(peer));
        ::close(peer);
    }
}

// A large final message to a receiver that goes on sending: the connection ends (by the
// program's end, or by its owner once the message is out) without closing on the unread
// heartbeats, which would reset the connection and cut the message short. A receiver that never
// hangs up gets the whole message and its end all the same.
TEST_F(NetConnectionEndingTest, ALargeFinalMessageReachesAPeerThatKeepsSendingWholeThenTheEnd) {
    enum class Ending { programsEnd, ownerCancelsOnceOut };
    struct Case {
        const char* name;
        Ending ending;
        bool peerHangsUp;
    };
    const std::vector<Case> cases = {
        {"the program's end", Ending::programsEnd, true},
        {"the owner's cancel once the message is out", Ending::ownerCancelsOnceOut, true},
        {"the program's end, a peer that never hangs up", Ending::programsEnd, false},
        {"the owner's cancel, a peer that never hangs up", Ending::ownerCancelsOnceOut, false},
    };
    const auto message = largeMessage();
    Listener listener;
    for (const auto& row : cases) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(std::string(row.name) + ", round " + std::to_string(round));
            recorder = std::make_shared<Recorder>();
            auto connection = dial("127.0.0.1");
            const int fd = listener.accept();
            ASSERT_GE(fd, 0);
            ChattyPeer peer(fd, row.peerHangsUp);
            ASSERT_TRUE(recorder->waitForState(Kind::ready));
            if (row.ending == Ending::programsEnd) {
                connection->send(message, NetContentContext::finalMessage, true,
                                 NetSendCompletion::idempotent());
                EXPECT_TRUE(NetConnection::cancelAllAndWait(2s));
            } else {
                std::weak_ptr<NetConnection> weak = connection;
                connection->send(message, NetContentContext::finalMessage, true,
                                 NetSendCompletion::contentProcessed([weak](const std::optional<NetError>&) {
                                     if (auto owner = weak.lock()) owner->cancel();
                                 }));
                EXPECT_TRUE(recorder->waitForState(Kind::cancelled));
            }
            const auto outcome = peer.outcome();
            ASSERT_TRUE(outcome);
            EXPECT_EQ(outcome->endError, 0) << std::strerror(outcome->endError);
            EXPECT_EQ(outcome->got.size(), message.size());
            EXPECT_TRUE(outcome->got == message);
        }
    }
}

// A peer fallen silent acknowledges nothing and never hangs up: the close after a final message
// still comes, within the program's end's bound.
TEST_F(NetConnectionEndingTest, ASilentPeerDoesNotHoldTheCloseAfterAFinalMessage) {
    Listener listener;
    auto connection = dial("127.0.0.1");
    const int peer = listener.accept();
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(recorder->waitForState(Kind::ready));
    testkit::DroppedPackets silence(kPort);
    if (!silence.ok()) SKIP_MISSING_PART() << "nft cannot filter packets here";
    connection->send(bytes("teardown"), NetContentContext::finalMessage, true,
                     NetSendCompletion::idempotent());
    EXPECT_TRUE(NetConnection::cancelAllAndWait(2s));
    EXPECT_EQ(recorder->states().back().kind, Kind::cancelled);
    silence.lift();
    ::close(peer);
}

TEST_F(NetConnectionEndingTest, PeerClosingCompletesTheStreamWithItsLastBytes) {
    Listener listener;
    auto connection = dial("127.0.0.1");
    int peer = listener.accept();
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(writeAll(peer, bytes("bye")));
    ::shutdown(peer, SHUT_WR);

    std::vector<uint8_t> got;
    Received last;
    for (int i = 0; i < 4 && !last.isComplete; ++i) {
        auto chunk = receiveOnce(*connection, 1, 64);
        ASSERT_TRUE(arrives(chunk));
        last = chunk.get();
        ASSERT_EQ(last.error, std::nullopt);
        if (last.data) got.insert(got.end(), last.data->begin(), last.data->end());
    }
    EXPECT_TRUE(last.isComplete);
    EXPECT_EQ(got, bytes("bye"));
    // Receiving past the end keeps reporting the end.
    auto again = receiveOnce(*connection, 1, 64);
    ASSERT_TRUE(arrives(again));
    auto end = again.get();
    EXPECT_TRUE(end.isComplete);
    EXPECT_FALSE(end.data.has_value());
    ::close(peer);
}

TEST_F(NetConnectionEndingTest, PeerResetFailsTheConnectionAndItsReceive) {
    Listener listener;
    auto connection = dial("127.0.0.1");
    int peer = listener.accept();
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(recorder->waitForState(Kind::ready));
    linger abortive{1, 0};
    ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    ::close(peer);
    ASSERT_TRUE(recorder->waitForState(Kind::failed));
    EXPECT_EQ(recorder->states().back().error, NetError::posix(ECONNRESET));
    auto receive = receiveOnce(*connection, 1, 64);
    ASSERT_TRUE(arrives(receive));
    EXPECT_EQ(receive.get().error, NetError::posix(ECONNRESET));
}

TEST_F(NetConnectionEndingTest, NothingButCancellationIsDeliveredAfterCancel) {
    Listener listener;
    auto connection = dial("127.0.0.1");
    int peer = listener.accept();
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(recorder->waitForState(Kind::ready));

    // Hold the queue so that data read before cancel() is still waiting to be delivered.
    std::promise<void> release;
    auto held = release.get_future().share();
    queue->async([held] { held.wait(); });
    auto receive = receiveOnce(*connection, 1, 64);
    ASSERT_TRUE(writeAll(peer, bytes("stale")));
    std::this_thread::sleep_for(200ms);
    connection->cancel();
    connection->cancel(); // a second cancel changes nothing
    auto late = sendTracked(*connection, bytes("late"));
    release.set_value();

    ASSERT_TRUE(arrives(receive));
    auto stale = receive.get();
    EXPECT_FALSE(stale.data.has_value());
    EXPECT_EQ(stale.error, NetError::posix(ECANCELED));
    ASSERT_TRUE(arrives(late));
    EXPECT_EQ(late.get(), NetError::posix(ECANCELED));
    ASSERT_TRUE(recorder->waitForState(Kind::cancelled));
    queue->sync([] {});
    EXPECT_EQ(kinds(), (std::vector{Kind::preparing, Kind::ready, Kind::cancelled}));
    EXPECT_TRUE(seesEndOfStream(peer));
    // The handlers (and what they hold) are let go once cancelled was delivered.
    EXPECT_TRUE(eventually([&] { return recorder.use_count() == 1; }));
    ::close(peer);
}

// The cancelled state is the owner's sign that no callback will follow. A receive loop's callback
// may still be running while the cancellation is posted behind it and issue one more receive:
// that receive completes before the cancelled state. One issued after that state never runs.
TEST_F(NetConnectionEndingTest, TheCancelledStateIsTheLastCallbackForReceivesIssuedLate) {
    Listener listener;
    auto connection = dial("127.0.0.1");
    int peer = listener.accept();
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(recorder->waitForState(Kind::ready));

    struct Late {
        std::optional<NetError> error;
        bool afterCancelled = false;
    };
    auto late = std::make_shared<std::promise<Late>>();
    std::promise<void> posted;
    auto cancellationPosted = posted.get_future().share();
    queue->async([connection, cancellationPosted, late, recorder = recorder] {
        cancellationPosted.wait();
        connection->receive(1, 64, [late, recorder](auto, auto, auto, std::optional<NetError> error) {
            const auto states = recorder->states();
            late->set_value({error, !states.empty() && states.back().kind == Kind::cancelled});
        });
    });
    connection->cancel();
    EXPECT_TRUE(eventually([&] { return connection->state().kind == Kind::cancelled; }));
    posted.set_value();
    ASSERT_TRUE(recorder->waitForState(Kind::cancelled));
    queue->sync([] {});
    auto lateReceive = late->get_future();
    ASSERT_EQ(lateReceive.wait_for(0s), std::future_status::ready);
    const auto result = lateReceive.get();
    EXPECT_EQ(result.error, NetError::posix(ECANCELED));
    EXPECT_FALSE(result.afterCancelled);

    auto held = std::make_shared<int>(0);
    std::atomic<bool> called{false};
    connection->receive(1, 64, [held, &called](auto, auto, auto, auto) { called = true; });
    connection->send(bytes("after"), NetContentContext::defaultMessage, true,
                     NetSendCompletion::contentProcessed([held, &called](const auto&) { called = true; }));
    queue->sync([] {});
    EXPECT_FALSE(called);
    EXPECT_EQ(held.use_count(), 1); // let go of, not kept
    ::close(peer);
}

TEST_F(NetConnectionEndingTest, DroppingTheLastReferenceHangsUp) {
    Listener listener;
    auto connection = dial("127.0.0.1");
    int peer = listener.accept();
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(recorder->waitForState(Kind::ready));
    connection.reset();
    EXPECT_TRUE(seesEndOfStream(peer));
    EXPECT_TRUE(recorder->waitForState(Kind::cancelled));
    ::close(peer);
}

TEST_F(NetConnectionEndingTest, CancelBeforeStartDeliversNothingAndStartDoesNotDial) {
    Listener listener;
    auto connection = NetConnection::make({"127.0.0.1", kPort}, {});
    recorder->install(*connection, queue);
    connection->cancel();
    connection->start(queue);
    EXPECT_EQ(listener.accept(300ms), -1);
    queue->sync([] {});
    EXPECT_TRUE(recorder->states().empty());
    EXPECT_EQ(connection->state(), NetConnection::State::cancelled());
}
