#include "testing/PrivateSoundServer.h"

#include "testing/EventLoop.h"

#include <QStandardPaths>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace lumivane::testkit {

namespace {
constexpr uint16_t kRefusingPort = 4713;

bool loopbackPortAccepts(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool accepted = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return accepted;
}
} // namespace

PrivateSoundServer::~PrivateSoundServer() {
    if (pointed_ && previous_.isEmpty())
        qunsetenv("PULSE_SERVER");
    else if (pointed_)
        qputenv("PULSE_SERVER", previous_);
    player_.kill();
    kill();
}

bool PrivateSoundServer::installed() {
    return !QStandardPaths::findExecutable("pulseaudio").isEmpty();
}

std::string PrivateSoundServer::address() const {
    if (options_.refusesClients) return "tcp:127.0.0.1:" + std::to_string(kRefusingPort);
    return "unix:" + (dir_.path() / "native").string();
}

bool PrivateSoundServer::start(std::string& reason) {
    if (!installed()) {
        reason = "pulseaudio is not installed";
        return false;
    }
    const std::string dir = dir_.path().string();
    TiedProcess::Options options{.logFile = (dir_.path() / "server.log").string()};
    for (const char* name :
         {"HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH"})
        options.environment.emplace_back(name, dir);
    std::vector<std::string> argv{
        "pulseaudio",        "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
        "--disable-shm=yes", "-L"};
    if (options_.refusesClients)
        // No anonymous access and a cookie only the server holds: a client is turned away.
        argv.push_back("module-native-protocol-tcp port=" + std::to_string(kRefusingPort) +
                       " listen=127.0.0.1 auth-anonymous=0");
    else
        argv.push_back("module-native-protocol-unix socket=" + dir + "/native auth-anonymous=1");
    for (const auto& sink : options_.sinks) {
        argv.push_back("-L");
        argv.push_back("module-null-sink sink_name=" + sink);
    }
    const bool started = server_.start(argv, options);
    pointClientsHere();
    if (!started || !spinUntil([&] { return answers(); }, std::chrono::seconds(15))) {
        std::ifstream log(options.logFile);
        std::stringstream said;
        said << log.rdbuf();
        reason = "the sound server did not start: " + server_.failure() + said.str();
        return false;
    }
    return true;
}

bool PrivateSoundServer::answers() {
    if (!server_.running()) return false;
    if (options_.refusesClients) return loopbackPortAccepts(kRefusingPort);
    return pactl({"info"});
}

void PrivateSoundServer::kill() {
    server_.kill();
}

void PrivateSoundServer::pointClientsHere() {
    if (pointed_) return;
    pointed_ = true;
    previous_ = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", QByteArray::fromStdString(address()));
}

bool PrivateSoundServer::pactl(const QStringList& arguments) {
    std::vector<std::string> argv{"pactl"};
    for (const auto& argument : arguments)
        argv.push_back(argument.toStdString());
    TiedProcess p;
    return p.start(argv, {.logFile = "/dev/null"}) && p.waitForExit(std::chrono::seconds(10)) == 0;
}

void PrivateSoundServer::playTone(const std::string& sink, int seconds) {
    const auto file = dir_.path() / "tone.raw";
    std::ofstream out(file, std::ios::binary);
    for (int i = 0; i < 48000 * seconds; ++i) {
        const auto sample = int16_t(12000 * std::sin(2 * M_PI * 440 * i / 48000.0));
        out.write(reinterpret_cast<const char*>(&sample), 2).write(reinterpret_cast<const char*>(&sample), 2);
    }
    out.close();
    player_.start({"pacat", "--playback", "--raw", "--format=s16le", "--rate=48000", "--channels=2",
                   "--device=" + sink},
                  {.logFile = "/dev/null", .inputFile = file.string()});
}

} // namespace lumivane::testkit
