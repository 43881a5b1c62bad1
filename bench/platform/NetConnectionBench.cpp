// 4 MB sends over a loopback NetConnection, beside the same bytes through a plain socket pair.
// Reported as bytes per second (Gbit/s = bytes_per_second * 8 / 1e9).
#include "platform/NetAddress.h"
#include "platform/NetConnection.h"

#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace lumivane;

namespace {

constexpr size_t kPacket = 4 << 20;
constexpr int kPacketsPerIteration = 64; // 256 MB
constexpr int kOutstanding = 8;

void drain(int fd, size_t total) {
    std::vector<uint8_t> buffer(1 << 20);
    size_t got = 0;
    while (got < total) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0) return;
        got += static_cast<size_t>(n);
    }
}

void BM_PlainSocketPair(benchmark::State& state) {
    int fds[2];
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
    std::vector<uint8_t> packet(kPacket, 0x5a);
    for (auto _ : state) {
        std::thread reader([&] { drain(fds[1], kPacket * kPacketsPerIteration); });
        for (int i = 0; i < kPacketsPerIteration; ++i) {
            size_t done = 0;
            while (done < packet.size())
                done += static_cast<size_t>(::send(fds[0], packet.data() + done, packet.size() - done, 0));
        }
        reader.join();
    }
    state.SetBytesProcessed(state.iterations() * kPacket * kPacketsPerIteration);
    ::close(fds[0]);
    ::close(fds[1]);
}

// The same bytes through a plain blocking TCP loopback pair: what the kernel gives without us.
// With fresh buffers each packet is a new allocation, as it is for NetConnection (which owns what
// it is given); on some machines first-touch and unmap costs dominate, so both are reported.
void plainTcpLoopback(benchmark::State& state, bool freshBuffers) {
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    auto address = *NetAddress::parse("127.0.0.1");
    ::bind(listener, address.sockaddrPtr(), address.length);
    ::listen(listener, 4);
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &length);
    int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::connect(client, reinterpret_cast<sockaddr*>(&bound), length);
    int peer = ::accept(listener, nullptr, nullptr);
    const std::vector<uint8_t> packet(kPacket, 0x5a);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::vector<uint8_t>> packets(freshBuffers ? kPacketsPerIteration : 0, packet);
        state.ResumeTiming();
        std::thread reader([&] { drain(peer, kPacket * kPacketsPerIteration); });
        for (int i = 0; i < kPacketsPerIteration; ++i) {
            std::vector<uint8_t> owned = freshBuffers ? std::move(packets[i]) : std::vector<uint8_t>{};
            const std::vector<uint8_t>& bytes = freshBuffers ? owned : packet;
            size_t done = 0;
            while (done < bytes.size())
                done += static_cast<size_t>(::send(client, bytes.data() + done, bytes.size() - done, 0));
        }
        reader.join();
    }
    state.SetBytesProcessed(state.iterations() * kPacket * kPacketsPerIteration);
    ::close(client);
    ::close(peer);
    ::close(listener);
}

void BM_PlainTcpLoopback(benchmark::State& state) {
    plainTcpLoopback(state, false);
}
void BM_PlainTcpLoopbackFreshBuffers(benchmark::State& state) {
    plainTcpLoopback(state, true);
}

void BM_LoopbackNetConnection(benchmark::State& state) {
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    auto address = *NetAddress::parse("127.0.0.1");
    int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::bind(listener, address.sockaddrPtr(), address.length);
    ::listen(listener, 4);
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &length);

    auto queue = std::make_shared<SerialQueue>("qv.bench.connection");
    NetParameters parameters;
    parameters.noDelay = true;
    auto connection = NetConnection::make({"127.0.0.1", ntohs(bound.sin_port)}, parameters);
    connection->start(queue);
    int peer = ::accept(listener, nullptr, nullptr);

    std::mutex mutex;
    std::condition_variable room;
    int outstanding = 0;
    const std::vector<uint8_t> packet(kPacket, 0x5a);
    for (auto _ : state) {
        // The packets are made outside the timing: senders hand over buffers they built anyway.
        state.PauseTiming();
        std::vector<std::vector<uint8_t>> packets(kPacketsPerIteration, packet);
        state.ResumeTiming();
        std::thread reader([&] { drain(peer, kPacket * kPacketsPerIteration); });
        for (int i = 0; i < kPacketsPerIteration; ++i) {
            {
                std::unique_lock lock(mutex);
                room.wait(lock, [&] { return outstanding < kOutstanding; });
                ++outstanding;
            }
            connection->send(std::move(packets[i]), NetContentContext::defaultMessage, true,
                             NetSendCompletion::contentProcessed([&](const std::optional<NetError>&) {
                                 std::lock_guard lock(mutex);
                                 --outstanding;
                                 room.notify_one();
                             }));
        }
        reader.join();
    }
    std::unique_lock lock(mutex);
    room.wait(lock, [&] { return outstanding == 0; });
    state.SetBytesProcessed(state.iterations() * kPacket * kPacketsPerIteration);
    connection->cancel();
    ::close(peer);
    ::close(listener);
}

} // namespace

BENCHMARK(BM_PlainSocketPair)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainTcpLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainTcpLoopbackFreshBuffers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoopbackNetConnection)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
