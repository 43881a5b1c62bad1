// The cable test over a secured loopback link to the test receiver, beside a plain loopback
// socket pushing the same 4 MB packets and beside raw sealing of them, all in one run. The goal
// is that the cable test reaches at least 0.8 of the slower of the two. Usage:
// bench_cable_test [packets] (default 500, 2 GB; the product's test sends 5,000).
#include "SecuredReceiverLink.h"
#include "link/KGMonitorProtocol.h"
#include "platform/Keychain.h"
#include "platform/UserDefaultsStores.h"
#include "platform/linux/LinuxBackends.h"
#include "platform/sim/MemoryKeychain.h"
#include "session/KGCableTest.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <thread>

using namespace lumivane;

namespace {

constexpr size_t kPayload = KGCableTest::kPayloadBytes;

double gbits(double bytes, std::chrono::steady_clock::duration elapsed) {
    return bytes * 8 / 1e9 / std::chrono::duration<double>(elapsed).count();
}

double plainSocket(int64_t packets) {
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener, 1) != 0)
        return 0;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const int writer = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(writer, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 0;
    int one = 1;
    ::setsockopt(writer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const int reader = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    std::atomic<uint64_t> received{0};
    std::thread sink([&] {
        std::vector<uint8_t> chunk(1 << 20);
        for (ssize_t got; (got = ::read(reader, chunk.data(), chunk.size())) > 0;)
            received += uint64_t(got);
    });
    const auto packet = KGCableTest::makeProbePacket(kPayload);
    const auto start = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < packets; ++i)
        for (size_t done = 0; done < packet.size();) {
            const ssize_t wrote = ::write(writer, packet.data() + done, packet.size() - done);
            if (wrote <= 0) break;
            done += size_t(wrote);
        }
    ::shutdown(writer, SHUT_WR);
    sink.join();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ::close(writer);
    ::close(reader);
    ::close(listener);
    return gbits(double(packets) * double(kPayload), elapsed);
}

double rawSealing(int64_t packets) {
    if (sodium_init() < 0) return 0;
    const auto packet = KGCableTest::makeProbePacket(kPayload);
    std::vector<uint8_t> key(crypto_aead_chacha20poly1305_ietf_KEYBYTES, 7);
    std::vector<uint8_t> out(packet.size() + crypto_aead_chacha20poly1305_ietf_ABYTES);
    uint8_t nonce[crypto_aead_chacha20poly1305_ietf_NPUBBYTES] = {};
    const auto start = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < packets; ++i) {
        std::memcpy(nonce + 4, &i, sizeof i);
        unsigned long long length = 0;
        crypto_aead_chacha20poly1305_ietf_encrypt(out.data(), &length, packet.data() + 4, packet.size() - 4,
                                                  nullptr, 0, nullptr, nonce, key.data());
    }
    return gbits(double(packets) * double(kPayload), std::chrono::steady_clock::now() - start);
}

// One cable test over a fresh secured link; 0 when it fails.
double cableTest(const std::shared_ptr<QELPairingStore>& store, int64_t packets) {
    sessiontest::SecuredReceiverLink secured({}, nullptr, store);
    if (!secured.connect()) {
        std::fprintf(stderr, "no secure link to the test receiver\n");
        return 0;
    }
    KGCableTest::Options options;
    options.packets = packets;
    auto outcome = KGCableTest::run(
        [&](std::vector<uint8_t> p, NetSendCompletion c) {
            secured.link()->send(std::move(p), NetContentContext::defaultMessage, true, std::move(c));
        },
        Clock::system(), options);
    if (!outcome.gigabitsPerSecond) std::fprintf(stderr, "cable test failed: %s\n", outcome.error.c_str());
    return outcome.gigabitsPerSecond.value_or(0);
}

} // namespace

int main(int argc, char** argv) {
    installLinuxBackends();
    const int64_t packets = argc > 1 ? std::max(1L, std::atol(argv[1])) : 500;
    // Nothing of the run reaches this machine's real Keychain or user defaults.
    auto previous = Keychain::setCurrent(std::make_shared<MemoryKeychain>());
    auto store =
        std::make_shared<QELPairingStore>(QELPairingStore::kService, std::make_shared<MemoryUserDefaults>(),
                                          [] { return std::string("Bench Mac"); });
    const double plain = plainSocket(packets);
    const double sealing = rawSealing(packets);
    const double cable = cableTest(store, packets);
    // The same with freed 4 MB buffers kept by the allocator instead of returned to the system
    // (glibc otherwise maps fresh pages for every big allocation and pays their faults). Both
    // ends reuse their buffers, so the two figures should agree: a clear gap means some path
    // pays for fresh pages per packet again. Last, since the setting holds for the rest of the
    // process.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    const double kept = cableTest(store, packets);
    if (cable <= 0 || kept <= 0) return 1;
    const double bound = std::min(plain, sealing);
    std::printf("packets: %lld of %zu bytes\n", static_cast<long long>(packets), kPayload);
    std::printf("plain socket  %.2f Gbit/s\nraw sealing   %.2f Gbit/s\ncable test    %.2f Gbit/s\n"
                "kept buffers  %.2f Gbit/s\n",
                plain, sealing, cable, kept);
    std::printf("cable test = %.2f of the plain socket, %.2f of min(plain, sealing) (goal >= 0.80); "
                "with kept buffers %.2f\n",
                cable / plain, cable / bound, kept / bound);
    Keychain::setCurrent(previous);
    return 0;
}
