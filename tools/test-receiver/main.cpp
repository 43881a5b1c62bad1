// lumivane-test-receiver: the project's own receiver peer, for tests, benchmarks and the demo.
#include "ReceiverAdvertiser.h"
#include "TestReceiver.h"
#include "TestReceiverCommandLine.h"
#include "platform/Keychain.h"
#include "platform/UnifiedLog.h"
#include "platform/linux/FileKeychain.h"
#include "platform/linux/LinuxBackends.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

using namespace lumivane;
using namespace lumivane::testreceiver;

namespace {

std::mutex outputMutex;

void logLine(const std::string& line) {
    std::lock_guard lock(outputMutex);
    std::cerr << "[test-receiver] " << logSafeText(line) << std::endl;
}

} // namespace

int main(int argc, char** argv) {
    installLinuxBackends();
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto line = TestReceiverCommandLine::parse(args, error);
    if (!line) {
        std::cerr << "lumivane-test-receiver: " << logSafeText(error) << "\n(--help lists the options)"
                  << std::endl;
        return 2;
    }
    if (line->help) {
        std::cout << TestReceiverCommandLine::usage();
        return 0;
    }

    // The receiver keeps its identity apart from any sender's, in its own folder.
    Keychain::setCurrent(std::make_shared<FileKeychain>(line->keyDir));
    if (line->options.fixedCode) logLine("a fixed pairing code is in use: for tests only");

    // Signals are taken synchronously below, so block them before the server thread exists.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // Said once the daemon confirms the service: a start that only gave up waiting for the daemon
    // has advertised nothing yet.
    ReceiverAdvertiser advertiser([](ReceiverAdvertiser::News news) {
        logLine(news == ReceiverAdvertiser::News::advertised
                    ? "advertising over DNS-SD"
                    : "waiting for the Avahi daemon to answer: not advertised yet");
    });
    TestReceiver* served = nullptr;
    TestReceiver receiver(line->options,
                          {logLine,
                           [](const std::string& code, unsigned seconds) {
                               std::lock_guard lock(outputMutex);
                               std::cout << "pairing code " << code << " (" << seconds << " s)" << std::endl;
                           },
                           [&](uint16_t port) {
                               if (!line->options.advertise || !served) return;
                               std::string problem;
                               auto txt = advertisedTXT(line->options, served->identifierHex());
                               if (!advertiser.start(line->options.deviceName, port, txt, &problem))
                                   logLine("cannot advertise: " + problem);
                           }});
    served = &receiver;
    if (!receiver.start(&error)) {
        logLine("cannot start: " + error);
        return 1;
    }

    const auto started = std::chrono::steady_clock::now();
    const timespec tick{0, 100'000'000};
    while (true) {
        int signal = sigtimedwait(&signals, nullptr, &tick);
        if (signal == SIGINT || signal == SIGTERM) {
            logLine(signal == SIGINT ? "interrupted" : "terminated");
            break;
        }
        if (line->durationSeconds &&
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() >=
                *line->durationSeconds)
            break;
        if (line->exitAfterConnection) {
            auto summary = receiver.summary();
            if (summary.connections > 0 && summary.connectionsOpen == 0) break;
        }
    }
    // The receiver ends and says its summary first: withdrawing the service waits for the Avahi
    // thread, which a process holding the daemon's name without answering keeps in a call for up to
    // 25 s, and a rig's grace before it kills may be shorter.
    receiver.stop();
    {
        std::lock_guard lock(outputMutex);
        std::cout << receiver.summary().toJsonLine() << std::endl;
    }
    if (!advertiser.stopWithin(std::chrono::seconds(2))) {
        // Leaving the thread behind: no destructor may free what it still uses.
        logLine("the Avahi daemon does not answer: ending without withdrawing the service");
        std::fflush(nullptr);
        std::_Exit(0);
    }
    return 0;
}
