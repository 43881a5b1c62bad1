// bench_record_memory: what one large record costs the sender. A test receiver in a process of
// its own sends a clipboard record or a display profile (its receiver name) of 1, 16 and 60 MB to
// a display session in a fresh process; the sender's peak resident memory is read before it
// connects and once the record has been taken. Target: the extra peak stays within about twice
// the record's size.
//
//   bench_record_memory [--sizes 1,16,60] [--kinds clipboard,profile]
// prints one JSON line per case and a table.
#include "TestReceiver.h"
#include "link/QELPairingStore.h"
#include "platform/Keychain.h"
#include "platform/MainThread.h"
#include "platform/linux/LinuxBackends.h"
#include "platform/sim/MemoryKeychain.h"
#include "secure/qel_secure.h"
#include "session/KGDisplaySenderSession.h"
#include "session/KGSessionCaptureHooks.h"
#include "session/KGSessionServices.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace lumivane;
using namespace std::chrono_literals;

namespace {

constexpr const char* kCode = "314159";

// A field of /proc/self/status in kB ("VmHWM", "VmRSS").
long statusKB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
    return -1;
}

// Keeps the clipboard text it is handed, as the service's pasteboard does.
class KeepingServices : public KGSessionServices {
public:
    std::string pasteboard;
    bool taken = false;
    void putOnPasteboard(std::string text, const std::string&) override {
        pasteboard = std::move(text);
        taken = true;
    }
};

[[noreturn]] void runReceiver(bool clipboard, size_t bytes, int portPipe) {
    int argc = 1;
    char name[] = "bench_record_memory";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    qel_sec_global_init();
    Keychain::setCurrent(std::make_shared<MemoryKeychain>());
    testreceiver::TestReceiverOptions options;
    options.decodeVideo = false;
    options.fixedCode = kCode;
    if (clipboard) {
        options.script.clipboardText = std::string(bytes, 'c');
        options.script.actionDelay = 300ms;
    } else {
        options.profile.receiverName = std::string(bytes, 'n');
    }
    testreceiver::TestReceiver receiver(options);
    std::string error;
    auto port = receiver.start(&error);
    const uint16_t value = port ? *port : 0;
    if (::write(portPipe, &value, sizeof value) != sizeof value || !port) _exit(1);
    ::close(portPipe);
    for (;;)
        ::pause(); // ended by the sender's side
}

bool spinUntil(const std::function<bool()>& condition, std::chrono::seconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The sender's side, in the forked process: baseline and peak in kB, or -1 values on failure.
[[noreturn]] void runSender(bool clipboard, uint16_t port, int resultPipe) {
    int argc = 1;
    char name[] = "bench_record_memory";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    qel_sec_global_init();
    Keychain::setCurrent(std::make_shared<MemoryKeychain>());
    auto services = std::make_shared<KeepingServices>();
    KGDisplaySenderSession::Environment environment;
    environment.services = services;
    environment.pairingStore = std::make_shared<QELPairingStore>(QELPairingStore::kService);
    environment.receiverPort = port;
    auto session = std::make_unique<KGDisplaySenderSession>(KGDisplaySenderLanguage::english, false, false,
                                                            true, true, false, environment);
    session->setCaptureHooks(std::make_shared<KGSessionCaptureHooks>());
    session->setTransportKind(KGTransportKind::networkLink);
    session->setLocalInterfaceIP("127.0.0.1");
    session->setReceiverIP("127.0.0.1");
    session->setInputControlRole(KGInputControlRole::receiverMaster);

    long result[2] = {statusKB("VmHWM"), -1};
    session->connect();
    const bool done = spinUntil(
        [&] {
            if (session->qelSecurity().kind() == QELSecurityState::Kind::needsCode)
                session->qelSubmitPairingCode(kCode);
            return clipboard ? services->taken : session->activeProfile().has_value();
        },
        120s);
    if (done) result[1] = statusKB("VmHWM");
    (void)!::write(resultPipe, result, sizeof result);
    _exit(done ? 0 : 1);
}

struct Measured {
    long baselineKB = -1;
    long peakKB = -1;
};

Measured measure(bool clipboard, size_t bytes) {
    int portPipe[2], resultPipe[2];
    if (::pipe(portPipe) != 0 || ::pipe(resultPipe) != 0) return {};
    const pid_t receiver = ::fork();
    if (receiver == 0) {
        ::close(portPipe[0]);
        runReceiver(clipboard, bytes, portPipe[1]);
    }
    ::close(portPipe[1]);
    uint16_t port = 0;
    const bool havePort = ::read(portPipe[0], &port, sizeof port) == sizeof port && port != 0;
    ::close(portPipe[0]);
    Measured measured;
    if (havePort) {
        const pid_t sender = ::fork();
        if (sender == 0) {
            ::close(resultPipe[0]);
            runSender(clipboard, port, resultPipe[1]);
        }
        ::close(resultPipe[1]);
        long result[2] = {-1, -1};
        if (::read(resultPipe[0], result, sizeof result) == sizeof result) measured = {result[0], result[1]};
        ::waitpid(sender, nullptr, 0);
    }
    ::close(resultPipe[0]);
    ::kill(receiver, SIGTERM);
    ::waitpid(receiver, nullptr, 0);
    return measured;
}

std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        out.push_back(item);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    installLinuxBackends();
    std::vector<std::string> sizes = {"1", "16", "60"};
    std::vector<std::string> kinds = {"clipboard", "profile"};
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--sizes") == 0) sizes = split(argv[i + 1]);
        if (std::strcmp(argv[i], "--kinds") == 0) kinds = split(argv[i + 1]);
    }
    std::printf("%-10s %8s %12s %12s %12s %8s\n", "record", "MB", "before MB", "peak MB", "extra MB",
                "extra/size");
    bool ok = true;
    for (const auto& kind : kinds) {
        for (const auto& size : sizes) {
            const size_t megabytes = std::stoul(size);
            const auto m = measure(kind == "clipboard", megabytes << 20);
            if (m.peakKB < 0) {
                std::printf("%-10s %8zu  failed\n", kind.c_str(), megabytes);
                ok = false;
                continue;
            }
            const double extraMB = (m.peakKB - m.baselineKB) / 1024.0;
            std::printf("%-10s %8zu %12.1f %12.1f %12.1f %8.2f\n", kind.c_str(), megabytes,
                        m.baselineKB / 1024.0, m.peakKB / 1024.0, extraMB,
                        extraMB / static_cast<double>(megabytes));
            std::fprintf(stderr, "{\"record\":\"%s\",\"megabytes\":%zu,\"baselineKB\":%ld,\"peakKB\":%ld}\n",
                         kind.c_str(), megabytes, m.baselineKB, m.peakKB);
        }
    }
    return ok ? 0 : 1;
}
