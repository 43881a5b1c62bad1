// A 1 GB stream of 4 MB packets through the secure link over a loopback TCP connection, beside
// the same bytes through a plain loopback socket pair without sealing, and beside raw libsodium
// sealing (ChaCha20-Poly1305, the records' cipher) of the same packets, all in one run. The goal
// is that the sealed link reaches at least 0.8 of the slower of the two others; the ratio is
// printed after the run, for packets framed into fresh buffers and into the pooled buffers of the
// video path.
#include "link/KGMonitorProtocol.h"
#include "link/KGPacketBufferPool.h"
#include "link/QELPairingStore.h"
#include "link/QELSecureLink.h"
#include "platform/Keychain.h"
#include "platform/NetConnection.h"
#include "platform/UserDefaultsStores.h"
#include "platform/linux/LinuxBackends.h"
#include "platform/sim/MemoryKeychain.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

using namespace lumivane;

namespace {

constexpr size_t kPacketPayload = 4 << 20;
constexpr int kPackets = 256; // 1 GiB
constexpr int kOutstanding = 8;
constexpr double kBits = 8.0 * kPacketPayload * kPackets;

std::map<std::string, double> rates; // Gbit/s by benchmark, for the closing summary

const std::vector<uint8_t>& payloadBytes() {
    static const std::vector<uint8_t> payload = [] {
        std::vector<uint8_t> bytes(kPacketPayload);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(i * 131);
        return bytes;
    }();
    return payload;
}

const std::vector<uint8_t>& framedPacket() {
    static const std::vector<uint8_t> packet =
        KGMonitorProtocol::makePacket(KGMonitorPacketType::connectionProbe, payloadBytes());
    return packet;
}

int listenLoopback(uint16_t& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 1) != 0) return -1;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

void drain(int fd, std::atomic<uint64_t>& received) {
    std::vector<uint8_t> chunk(1 << 20);
    for (;;) {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got <= 0) return;
        received.fetch_add(static_cast<uint64_t>(got), std::memory_order_relaxed);
    }
}

void report(benchmark::State& state) {
    state.counters["Gbit"] = benchmark::Counter(kBits * static_cast<double>(state.iterations()) / 1e9,
                                                benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPackets * int64_t(kPacketPayload));
}

void BM_PlainSocket(benchmark::State& state) {
    uint16_t port = 0;
    const int listener = listenLoopback(port);
    const int writer = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listener < 0 || ::connect(writer, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        state.SkipWithError("no loopback socket");
        return;
    }
    int one = 1;
    ::setsockopt(writer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const int reader = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    std::atomic<uint64_t> received{0};
    std::thread sink([&] { drain(reader, received); });
    const auto& packet = framedPacket();
    uint64_t expected = 0;
    for (auto _ : state) {
        for (int i = 0; i < kPackets; ++i) {
            for (size_t done = 0; done < packet.size();) {
                const ssize_t wrote = ::write(writer, packet.data() + done, packet.size() - done);
                if (wrote <= 0) break;
                done += static_cast<size_t>(wrote);
            }
        }
        expected += uint64_t(kPackets) * packet.size();
        while (received.load(std::memory_order_relaxed) < expected)
            std::this_thread::yield();
    }
    ::shutdown(writer, SHUT_WR);
    sink.join();
    ::close(writer);
    ::close(reader);
    ::close(listener);
    report(state);
}

void BM_RawSealing(benchmark::State& state) {
    if (sodium_init() < 0) {
        state.SkipWithError("libsodium");
        return;
    }
    const auto& packet = framedPacket();
    std::vector<uint8_t> key(crypto_aead_chacha20poly1305_ietf_KEYBYTES, 7);
    std::vector<uint8_t> out(packet.size() + crypto_aead_chacha20poly1305_ietf_ABYTES);
    uint8_t nonce[crypto_aead_chacha20poly1305_ietf_NPUBBYTES] = {};
    uint64_t counter = 0;
    for (auto _ : state) {
        for (int i = 0; i < kPackets; ++i) {
            std::memcpy(nonce + 4, &counter, sizeof counter);
            ++counter;
            unsigned long long length = 0;
            crypto_aead_chacha20poly1305_ietf_encrypt(out.data(), &length, packet.data() + 4,
                                                      packet.size() - 4, nullptr, 0, nullptr, nonce,
                                                      key.data());
            benchmark::DoNotOptimize(out.data());
        }
    }
    report(state);
}

// The responder's half of the handshake over a blocking socket, then a plain byte sink.
class BenchReceiver {
public:
    BenchReceiver() {
        (void)qel_sec_global_init();
        (void)qel_sec_identity_generate(&identity_, "Bench iMac");
        store_ = qel_sec_store{&BenchReceiver::find, &BenchReceiver::save, this};
        ctx_ = qel_sec_new(1, &identity_, &store_, &gate_, &allow_);
        listener_ = listenLoopback(port_);
    }
    ~BenchReceiver() {
        if (thread_.joinable()) thread_.join();
        qel_sec_free(ctx_);
        if (listener_ >= 0) ::close(listener_);
    }
    void knowSender(const qel_sec_identity& sender) {
        senderPub_.assign(sender.pub, sender.pub + 32);
        senderId_.assign(sender.id, sender.id + 16);
    }
    const qel_sec_identity& identity() const { return identity_; }
    uint16_t port() const { return port_; }
    void serve() {
        thread_ = std::thread([this] {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            std::vector<uint8_t> buffer;
            uint8_t chunk[4096];
            while (!qel_sec_is_secure(ctx_)) {
                const ssize_t got = ::read(fd, chunk, sizeof chunk);
                if (got <= 0) break;
                buffer.insert(buffer.end(), chunk, chunk + got);
                while (buffer.size() >= 5) {
                    const uint32_t length = (uint32_t(buffer[0]) << 24) | (uint32_t(buffer[1]) << 16) |
                                            (uint32_t(buffer[2]) << 8) | buffer[3];
                    if (buffer.size() < 4 + size_t(length)) break;
                    uint8_t out[8192];
                    qel_sec_out sink{out, 0, sizeof out};
                    qel_sec_handle(ctx_, buffer[4], buffer.data() + 5, length - 1, &sink, 0);
                    buffer.erase(buffer.begin(), buffer.begin() + 4 + length);
                    if (sink.len > 0 && ::write(fd, out, sink.len) != static_cast<ssize_t>(sink.len)) break;
                }
            }
            received.fetch_add(buffer.size());
            drain(fd, received);
            ::close(fd);
        });
    }
    std::atomic<uint64_t> received{0};

private:
    static int32_t find(void* ud, const uint8_t id[16], uint8_t pub_out[32], char* name_out) {
        auto* self = static_cast<BenchReceiver*>(ud);
        if (self->senderId_.size() != 16 || std::memcmp(id, self->senderId_.data(), 16) != 0) return 1;
        std::memcpy(pub_out, self->senderPub_.data(), 32);
        if (name_out) std::snprintf(name_out, 65, "Bench Mac");
        return 0;
    }
    static int32_t save(void*, const uint8_t*, const uint8_t*, const char*) { return 0; }

    qel_sec_identity identity_{};
    qel_sec_store store_{};
    qel_sec_gate gate_{};
    uint32_t allow_ = 0;
    qel_sec* ctx_ = nullptr;
    std::vector<uint8_t> senderPub_, senderId_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
};

// Counts outstanding sends so the stream stays a few packets ahead of the socket.
class Window {
public:
    void acquire() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return outstanding_ < kOutstanding; });
        ++outstanding_;
    }
    void release(bool ok) {
        {
            std::lock_guard lock(mutex_);
            --outstanding_;
            if (!ok) failed_ = true;
        }
        changed_.notify_all();
    }
    bool failed() {
        std::lock_guard lock(mutex_);
        return failed_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int outstanding_ = 0;
    bool failed_ = false;
};

void runSecureLink(benchmark::State& state, bool pooled) {
    auto previous = Keychain::setCurrent(std::make_shared<MemoryKeychain>());
    auto store =
        std::make_shared<QELPairingStore>(QELPairingStore::kService, std::make_shared<MemoryUserDefaults>(),
                                          [] { return std::string("Bench Mac"); });
    BenchReceiver receiver;
    if (!store->loadIdentity()) {
        state.SkipWithError("no identity");
        return;
    }
    receiver.knowSender(*store->identity());
    const auto& peer = receiver.identity();
    (void)store->store()->save(store->store()->ud, peer.id, peer.pub, peer.name);
    receiver.serve();

    auto queue = std::make_shared<SerialQueue>("qv.kgmonitor.sender.connection");
    auto connection =
        NetConnection::make(NetEndpoint{"127.0.0.1", receiver.port()}, NetParameters{.noDelay = true});
    auto link = std::make_shared<QELSecureLink>(QELPacketTransport::over(connection), false, store);
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    auto buffer = std::make_shared<KGMonitorReceiveBuffer>();
    std::function<void()> receive = [&] {
        connection->receive(
            1, 65536, [&](std::optional<std::vector<uint8_t>> data, NetContentContext, bool, auto error) {
                if (data) buffer->append(*data);
                while (auto packet = KGMonitorProtocol::drainPacket(*buffer).packet) {
                    const auto step = link->handle(wireByte(packet->type), packet->ownedPayload());
                    if (step.events & (QEL_SEC_EV_SECURE | QEL_SEC_EV_CLOSED)) {
                        std::lock_guard lock(mutex);
                        done = true;
                        changed.notify_all();
                        return;
                    }
                }
                if (!error) receive();
            });
    };
    connection->setStateUpdateHandler([&](const NetConnection::State& s) {
        if (s.kind != NetConnection::State::Kind::ready) return;
        link->start(std::span<const uint8_t>(peer.id, 16), std::nullopt);
        receive();
    });
    connection->start(queue);
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return done; });
    }
    if (link->mode() != QELSecureLink::Mode::secure) {
        state.SkipWithError("handshake did not finish");
        connection->cancel();
        return;
    }

    const auto& packet = framedPacket();
    const uint64_t sealedSize = packet.size() + QEL_SEC_RECORD_OVERHEAD - 5;
    uint64_t expected = 0;
    Window window;
    // Room for every packet in flight plus the ones whose buffers are on their way back.
    auto pool = KGPacketBufferPool::make(2 * kOutstanding, size_t(256) << 20);
    for (auto _ : state) {
        for (int i = 0; i < kPackets; ++i) {
            window.acquire();
            auto finished = [&window](const std::optional<NetError>& error) { window.release(!error); };
            if (pooled) {
                // Framed into a reused buffer that already has the room sealing needs, as the
                // video path does.
                auto pooledPacket = pool->takePacket(KGMonitorPacketType::connectionProbe, kPacketPayload);
                pooledPacket.insert(pooledPacket.end(), payloadBytes().begin(), payloadBytes().end());
                link->send(std::move(pooledPacket), NetContentContext::defaultMessage, true,
                           pool->completion(finished));
            } else {
                // Each packet is framed afresh into a new buffer.
                link->send(
                    KGMonitorProtocol::makePacket(KGMonitorPacketType::connectionProbe, payloadBytes()),
                    NetContentContext::defaultMessage, true, NetSendCompletion::contentProcessed(finished));
            }
        }
        expected += uint64_t(kPackets) * sealedSize;
        while (receiver.received.load(std::memory_order_relaxed) < expected && !window.failed())
            std::this_thread::yield();
    }
    if (window.failed()) state.SkipWithError("a send failed");
    if (pooled) {
        const auto counts = pool->counts();
        state.counters["reused"] = counts.taken ? double(counts.reused) / double(counts.taken) : 0.0;
    }
    link->close();
    connection->cancel();
    connection.reset();
    queue->sync([] {});
    report(state);
    Keychain::setCurrent(previous);
}

void BM_SecureLink(benchmark::State& state) {
    runSecureLink(state, false);
}

void BM_SecureLinkPooled(benchmark::State& state) {
    runSecureLink(state, true);
}

// The same, with the allocator keeping freed 4 MB buffers for reuse instead of returning them to
// the system (glibc otherwise maps fresh pages for each packet and pays their faults). Runs last,
// since the setting holds for the rest of the process.
void BM_SecureLinkKeptBuffers(benchmark::State& state) {
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    runSecureLink(state, false);
}

void recordRate(const std::string& name, const benchmark::BenchmarkReporter::Run& run) {
    auto it = run.counters.find("Gbit");
    if (it != run.counters.end()) rates[name] = it->second.value;
}

class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            const std::string name = run.benchmark_name();
            if (name.find("BM_PlainSocket") == 0) recordRate("plain", run);
            if (name.find("BM_RawSealing") == 0) recordRate("sealing", run);
            if (name.find("BM_SecureLinkKeptBuffers") == 0) {
                recordRate("kept", run);
            } else if (name.find("BM_SecureLinkPooled") == 0) {
                recordRate("pooled", run);
            } else if (name.find("BM_SecureLink") == 0) {
                recordRate("link", run);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

BENCHMARK(BM_PlainSocket)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RawSealing)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SecureLink)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SecureLinkPooled)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SecureLinkKeptBuffers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv) {
    installLinuxBackends();
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (rates.count("plain") && rates.count("sealing") && rates.count("link")) {
        const double bound = std::min(rates["plain"], rates["sealing"]);
        std::printf(
            "sealed link %.2f Gbit/s = %.2f of min(plain socket %.2f, raw sealing %.2f) (goal >= 0.80)\n",
            rates["link"], rates["link"] / bound, rates["plain"], rates["sealing"]);
        if (rates.count("pooled"))
            std::printf("built in pooled buffers with room for sealing: %.2f Gbit/s = %.2f (goal >= 0.80)\n",
                        rates["pooled"], rates["pooled"] / bound);
        if (rates.count("kept"))
            std::printf("with freed buffers kept by the allocator: %.2f Gbit/s = %.2f\n", rates["kept"],
                        rates["kept"] / bound);
    }
    return 0;
}
