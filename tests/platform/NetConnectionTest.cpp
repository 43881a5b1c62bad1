// NetConnection over real sockets in the test's own network namespace.
#include "NetTestSupport.h"

#include "platform/NetConnection.h"

#include "testing/PrivateNetwork.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <future>
#include <thread>

using namespace lumivane;
using namespace lumivane::nettest;
using namespace std::chrono_literals;
using Kind = NetConnection::State::Kind;

namespace {

class NetConnectionTest : public ConnectionFixture {};

NetParameters sessionParameters() {
    NetParameters parameters;
    parameters.noDelay = true;
    parameters.connectionDropTime = 5s;
    parameters.allowLocalEndpointReuse = true;
    parameters.serviceClass = NetServiceClass::interactiveVideo;
    parameters.requiredLocalEndpointHost = "127.0.0.1";
    return parameters;
}

} // namespace

TEST_F(NetConnectionTest, ConnectsAndCarriesBytesBothWaysOnTheOwnersQueue) {
    Listener listener;
    ASSERT_TRUE(listener.ok());
    auto connection = dial("127.0.0.1", sessionParameters());
    ASSERT_TRUE(recorder->waitForState(Kind::ready));
    EXPECT_EQ(kinds(), (std::vector{Kind::preparing, Kind::ready}));
    EXPECT_EQ(connection->state(), NetConnection::State::ready());
    int peer = listener.accept();
    ASSERT_GE(peer, 0);

    auto first = sendTracked(*connection, bytes("hello "));
    auto second = sendTracked(*connection, bytes("receiver"));
    EXPECT_EQ(readExactly(peer, 14), bytes("hello receiver"));
    ASSERT_TRUE(arrives(first) && arrives(second));
    EXPECT_EQ(first.get(), std::nullopt);
    EXPECT_EQ(second.get(), std::nullopt);

    ASSERT_TRUE(writeAll(peer, bytes("profile")));
    auto received = receiveOnce(*connection, 1, 262144);
    ASSERT_TRUE(arrives(received));
    auto chunk = received.get();
    EXPECT_EQ(chunk.data, bytes("profile"));
    EXPECT_FALSE(chunk.isComplete);
    EXPECT_EQ(chunk.error, std::nullopt);
    EXPECT_FALSE(recorder->everOffQueue());
    ::close(peer);
}

TEST_F(NetConnectionTest, ReceiveWaitsForItsMinimumAndNeverReturnsMoreThanItsMaximum) {
    Listener listener;
    auto connection = dial("127.0.0.1");
    ASSERT_TRUE(recorder->waitForState(Kind::ready));
    int peer = listener.accept();
    ASSERT_GE(peer, 0);

    auto eight = receiveOnce(*connection, 8, 8);
    ASSERT_TRUE(writeAll(peer, bytes("abcde")));
    EXPECT_FALSE(arrives(eight, 300ms)) << "five bytes do not satisfy a minimum of eight";
    ASSERT_TRUE(writeAll(peer, bytes("fghij")));
    ASSERT_TRUE(arrives(eight));
    EXPECT_EQ(eight.get().data, bytes("abcdefgh"));

    auto rest = receiveOnce(*connection, 1, 100);
    ASSERT_TRUE(arrives(rest));
    EXPECT_EQ(rest.get().data, bytes("ij"));

    // A large packet arrives in pieces no bigger than the maximum, all of it, in order.
    std::vector<uint8_t> big(3 * 262144 + 17);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<uint8_t>(i * 7);
    std::thread writer([&] { writeAll(peer, big); });
    std::vector<uint8_t> assembled;
    while (assembled.size() < big.size()) {
        auto piece = receiveOnce(*connection, 1, 262144);
        ASSERT_TRUE(arrives(piece));
        auto got = piece.get();
        ASSERT_TRUE(got.data.has_value());
        ASSERT_LE(got.data->size(), 262144u);
        assembled.insert(assembled.end(), got.data->begin(), got.data->end());
    }
    writer.join();
    EXPECT_EQ(assembled, big);
    ::close(peer);
}

TEST_F(NetConnectionTest, SendsFromManyThreadsLeaveInCallOrderAndAllComplete) {
    Listener listener;
    auto connection = dial("127.0.0.1", sessionParameters());
    // Sends made before ready wait for it.
    auto early = sendTracked(*connection, {0, 0, 0, 0});
    int peer = listener.accept();
    ASSERT_GE(peer, 0);

    constexpr uint32_t kThreads = 8, kPerThread = 300;
    std::mutex callOrder;
    uint32_t next = 1;
    std::atomic<uint32_t> completed{0}, failed{0};
    std::vector<std::thread> senders;
    for (uint32_t t = 0; t < kThreads; ++t) {
        senders.emplace_back([&, t] {
            for (uint32_t i = 0; i < kPerThread; ++i) {
                // Sizes vary so that some sends straddle the socket buffer: [sequence][body size][body].
                const uint32_t bodySize = (t * 977 + i * 131) % 20000;
                std::vector<uint8_t> packet(8 + bodySize, static_cast<uint8_t>(t));
                std::memcpy(packet.data() + 4, &bodySize, 4);
                std::lock_guard lock(callOrder); // makes the call order observable
                const uint32_t sequence = next++;
                std::memcpy(packet.data(), &sequence, 4);
                connection->send(
                    std::move(packet), NetContentContext::defaultMessage, true,
                    NetSendCompletion::contentProcessed([&](const std::optional<NetError>& error) {
                        (error ? failed : completed).fetch_add(1);
                    }));
            }
        });
    }
    ASSERT_TRUE(arrives(early));
    EXPECT_EQ(early.get(), std::nullopt);
    EXPECT_EQ(readExactly(peer, 4), (std::vector<uint8_t>{0, 0, 0, 0}));
    for (uint32_t expected = 1; expected <= kThreads * kPerThread; ++expected) {
        auto header = readExactly(peer, 8);
        ASSERT_EQ(header.size(), 8u);
        uint32_t sequence, bodySize;
        std::memcpy(&sequence, header.data(), 4);
        std::memcpy(&bodySize, header.data() + 4, 4);
        ASSERT_EQ(sequence, expected);
        ASSERT_EQ(readExactly(peer, bodySize).size(), bodySize);
    }
    for (auto& sender : senders)
        sender.join();
    EXPECT_TRUE(eventually([&] { return completed + failed == kThreads * kPerThread; }));
    EXPECT_EQ(failed.load(), 0u);
    ::close(peer);
}

TEST_F(NetConnectionTest, RefusedDialFailsAndFailsWhatWaitedForIt) {
    auto connection = dial("127.0.0.1");
    auto send = sendTracked(*connection, bytes("lost"));
    auto receive = receiveOnce(*connection, 1, 100);
    ASSERT_TRUE(recorder->waitForState(Kind::failed));
    EXPECT_EQ(recorder->states().back().error, NetError::posix(ECONNREFUSED));
    EXPECT_FALSE(recorder->states().back().error->localizedDescription().empty());
    ASSERT_TRUE(arrives(send) && arrives(receive));
    EXPECT_EQ(send.get(), NetError::posix(ECONNREFUSED));
    EXPECT_EQ(receive.get().error, NetError::posix(ECONNREFUSED));
    // Later calls are told at once; a cancel still ends in cancelled.
    auto late = sendTracked(*connection, bytes("late"));
    ASSERT_TRUE(arrives(late));
    EXPECT_EQ(late.get(), NetError::posix(ECONNREFUSED));
    connection->cancel();
    ASSERT_TRUE(recorder->waitForState(Kind::cancelled));
    EXPECT_EQ(kinds(), (std::vector{Kind::preparing, Kind::failed, Kind::cancelled}));
}
