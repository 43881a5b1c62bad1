// How NetConnection dials that get no answer, streams that end and cancelled connections behave.
#include "NetTestSupport.h"

#include "platform/NetConnection.h"

#include "testing/PrivateNetwork.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <future>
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
