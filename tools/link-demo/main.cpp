// A display session's link alone, with no picture, against the project's own test receiver on loopback:
// the receiver listens on 127.0.0.1, a display session dials it, pairs with the code the receiver
// shows (or resumes the stored pairing on later runs), says hello, takes the display profile,
// beats the heartbeat and ends with the person's stop and its teardown. The receiver's summary is the last
// line, as JSON.
#include "SenderLinkDemo.h"

#include "DemoReceiver.h"
#include "TestReceiver.h"
#include "platform/UnifiedLog.h"
#include "platform/linux/LinuxBackends.h"
#include "secure/qel_secure.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace lumivane;

namespace {
struct Arguments {
    uint16_t port = 54321;
    double seconds = 5.0;
};

std::optional<Arguments> parse(int argc, char** argv) {
    Arguments args;
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        if (i + 1 >= argc) return std::nullopt;
        char* end = nullptr;
        const char* value = argv[++i];
        if (name == "--port") {
            long port = std::strtol(value, &end, 10);
            if (*end != '\0' || port < 1 || port > 65535) return std::nullopt;
            args.port = static_cast<uint16_t>(port);
        } else if (name == "--seconds") {
            args.seconds = std::strtod(value, &end);
            if (*end != '\0' || !(args.seconds >= 0 && args.seconds <= 3600)) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    return args;
}

void say(const std::string& line) {
    std::fprintf(stderr, "[sender] %s\n", logSafeText(line).c_str());
}
} // namespace

int main(int argc, char** argv) {
    installLinuxBackends();
    auto args = parse(argc, argv);
    if (!args) {
        std::fprintf(stderr, "usage: lumivane-link-demo [--port N] [--seconds S]\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    if (qel_sec_global_init() != 0) {
        say("the crypto library cannot start");
        return 1;
    }

    testreceiver::TestReceiverOptions receiverOptions;
    receiverOptions.port = args->port;
    testreceiver::TestReceiver receiver(receiverOptions);
    std::string error;
    if (!receiver.start(&error)) {
        std::fprintf(stderr, "[receiver] cannot listen on 127.0.0.1:%u: %s\n", args->port, error.c_str());
        return 1;
    }
    std::fprintf(stderr, "[receiver] listening on 127.0.0.1:%u\n", receiver.port());

    demo::SenderLinkDemo::Options options;
    options.port = receiver.port();
    options.streamSeconds = args->seconds;
    options.say = say;
    // The person reads the code off the receiver's screen.
    options.typeCode = demo::readCodeOff(receiver);

    int status = 0;
    auto road = std::make_unique<demo::SenderLinkDemo>(options, QELPairingStore::shared());
    road->run([&](const demo::SenderLinkDemo::Result& result) {
        if (!result.error.empty()) {
            say("stopped: " + logSafeField(result.error));
            status = 1;
        } else {
            say("stopped by the person; teardown sent");
        }
        QCoreApplication::quit();
    });
    app.exec();
    // No connection callback may run while the application and the globals go away.
    NetConnection::cancelAllAndWait(std::chrono::seconds(2));

    receiver.waitForClosedConnections(1, std::chrono::seconds(3));
    receiver.stop();
    std::printf("%s\n", receiver.summary().toJsonLine().c_str());
    return status;
}
