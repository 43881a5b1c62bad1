// The sender's main road. Without --receiver: the project's own test receiver on 127.0.0.1 with a
// panel of the stream preset's size (--preset NAME; 1920×1080 by default), and a display session that dials
// it, pairs with the code it shows (or resumes the stored pairing), makes its virtual display (an Xvfb server
// of its own), captures, encodes and streams it; the receiver decodes, saves frames as PNG and prints its
// summary. With
// --receiver HOST[:PORT] --code DIGITS the same session streams to a receiver elsewhere.
#include "SenderStreamDemo.h"

#include "DemoReceiver.h"
#include "TestReceiver.h"
#include "platform/Paths.h"
#include "platform/UnifiedLog.h"
#include "platform/linux/LinuxBackends.h"
#include "platform/wayland/WaylandBackends.h"
#include "secure/qel_secure.h"
#include "support/KGDisplayCapturePreset.h"

#include <QCoreApplication>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

using namespace lumivane;

namespace {

struct Arguments {
    std::optional<std::string> receiverHost;
    uint16_t port = 54321;
    std::optional<std::string> code;
    double seconds = 5.0;
    bool mirror = false;
    bool tone = false;
    KGDisplayCapturePreset preset = KGDisplayCapturePreset::smooth1080p60;
};

bool parsePort(const std::string& text, uint16_t& port) {
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < 1 || value > 65535) return false;
    port = static_cast<uint16_t>(value);
    return true;
}

// HOST, HOST:PORT, [IPv6] or [IPv6]:PORT; a bare IPv6 address has no port.
bool parseReceiver(const std::string& text, Arguments& args) {
    if (text.empty()) return false;
    std::string host = text;
    if (text.front() == '[') {
        const auto close = text.find(']');
        if (close == std::string::npos) return false;
        host = text.substr(1, close - 1);
        const std::string rest = text.substr(close + 1);
        if (!rest.empty() && (rest.front() != ':' || !parsePort(rest.substr(1), args.port))) return false;
    } else if (auto colon = text.find(':');
               colon != std::string::npos && text.find(':', colon + 1) == std::string::npos) {
        host = text.substr(0, colon);
        if (!parsePort(text.substr(colon + 1), args.port)) return false;
    }
    for (unsigned char c : host)
        if (!(std::isalnum(c) || c == '.' || c == '-' || c == ':' || c == '%' || c == '_')) return false;
    if (host.empty()) return false;
    args.receiverHost = host;
    return true;
}

std::optional<Arguments> parse(int argc, char** argv) {
    Arguments args;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--mirror") {
            args.mirror = true;
            continue;
        }
        if (name == "--tone") {
            args.tone = true;
            continue;
        }
        if (i + 1 >= argc) return std::nullopt;
        const std::string value = argv[++i];
        if (name == "--receiver") {
            if (!parseReceiver(value, args)) return std::nullopt;
        } else if (name == "--port") {
            if (!parsePort(value, args.port)) return std::nullopt;
        } else if (name == "--code") {
            if (value.empty() || value.size() > 16 ||
                value.find_first_not_of("0123456789") != std::string::npos)
                return std::nullopt;
            args.code = value;
        } else if (name == "--preset") {
            const auto preset = fromRawValue<KGDisplayCapturePreset>(value);
            if (!preset) return std::nullopt;
            args.preset = *preset;
        } else if (name == "--seconds") {
            char* end = nullptr;
            args.seconds = std::strtod(value.c_str(), &end);
            if (*end != '\0' || !(args.seconds > 0 && args.seconds <= 86400)) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    return args;
}

void say(const std::string& line) {
    std::fprintf(stderr, "[sender] %s\n", line.c_str());
}

std::filesystem::path demoFramesDir() {
    return paths::logsDir().parent_path() / "Demo";
}

std::optional<std::filesystem::path> newestFrame(const std::filesystem::path& dir) {
    std::optional<std::filesystem::path> newest;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.path().extension() == ".png" && (!newest || entry.path().filename() > newest->filename()))
            newest = entry.path();
    return newest;
}

} // namespace

int main(int argc, char** argv) {
    installLinuxBackends();
    auto args = parse(argc, argv);
    if (!args) {
        std::string presets;
        for (const auto& [preset, name] : EnumCases<KGDisplayCapturePreset>::kCases)
            presets += (presets.empty() ? "" : ", ") + std::string(name);
        std::fprintf(stderr,
                     "usage: lumivane-demo [--receiver HOST[:PORT] --code DIGITS] [--seconds S] [--mirror]\n"
                     "                     [--preset NAME] [--tone]\n"
                     "       (without --receiver: the test receiver on 127.0.0.1, --port N)\n"
                     "       --tone: a 440 Hz tone as the sound instead of this computer's\n"
                     "       presets: %s (default smooth1080p60)\n",
                     presets.c_str());
        return 2;
    }
    QCoreApplication app(argc, argv);
    // A GNOME Wayland session gets the compositor's backends, as the program does.
    installSessionBackends();
    if (qel_sec_global_init() != 0) {
        say("the crypto library cannot start");
        return 1;
    }

    std::unique_ptr<testreceiver::TestReceiver> receiver;
    const std::filesystem::path framesDir = demoFramesDir();
    demo::SenderStreamDemo::Options options;
    options.streamSeconds = args->seconds;
    options.mirror = args->mirror;
    options.tone = args->tone;
    options.preset = args->preset;
    const auto& presetValues = values(args->preset);
    options.say = say;
    if (args->receiverHost) {
        options.host = *args->receiverHost;
        options.port = args->port;
        // The codec follows the receiver's profile, as the codec decision says.
        options.codecPreference = KGDisplayCodecPreference::automatic;
        options.typeCode = [code = args->code]() { return code; };
    } else {
        std::error_code ec;
        std::filesystem::create_directories(framesDir, ec);
        for (const auto& entry : std::filesystem::directory_iterator(framesDir, ec))
            if (entry.path().extension() == ".png") std::filesystem::remove(entry.path(), ec);
        testreceiver::TestReceiverOptions receiverOptions;
        receiverOptions.port = args->port;
        // A panel of the preset's size.
        receiverOptions.profile.panelWidth = receiverOptions.profile.captureWidth = presetValues.width;
        receiverOptions.profile.panelHeight = receiverOptions.profile.captureHeight = presetValues.height;
        receiverOptions.profile.modeWidth = presetValues.width;
        receiverOptions.profile.modeHeight = presetValues.height;
        receiverOptions.profile.hiDPI = false;
        // H.264 keeps up on small machines; HEVC is for receivers that ask for it.
        receiverOptions.profile.supportsHEVCDecode = false;
        receiverOptions.pngDir = framesDir;
        receiverOptions.pngEvery = 60;
        receiver = std::make_unique<testreceiver::TestReceiver>(receiverOptions);
        std::string error;
        if (!receiver->start(&error)) {
            std::fprintf(stderr, "[receiver] cannot listen on 127.0.0.1:%u: %s\n", args->port, error.c_str());
            return 1;
        }
        std::fprintf(stderr, "[receiver] listening on 127.0.0.1:%u with a %dx%d panel\n", receiver->port(),
                     presetValues.width, presetValues.height);
        options.port = receiver->port();
        // The person reads the code off the receiver's screen.
        options.typeCode = demo::readCodeOff(*receiver);
    }

    int status = 0;
    auto road = std::make_unique<demo::SenderStreamDemo>(options, QELPairingStore::shared());
    road->run([&](const demo::SenderStreamDemo::Result& result) {
        if (!result.error.empty()) {
            say("ended: " + logSafeText(result.error));
            status = 1;
        } else {
            say("streamed " + std::to_string(result.sentFrames) + " frames of " + result.codec +
                "; teardown sent");
        }
        QCoreApplication::quit();
    });
    app.exec();
    road.reset();
    // No connection callback may run while the application and the globals go away.
    NetConnection::cancelAllAndWait(std::chrono::seconds(2));

    if (receiver) {
        receiver->waitForClosedConnections(1, std::chrono::seconds(3));
        receiver->stop();
        if (auto frame = newestFrame(framesDir))
            std::fprintf(stderr, "[receiver] a decoded frame: %s\n", frame->c_str());
        std::printf("%s\n", receiver->summary().toJsonLine().c_str());
    }
    return status;
}
