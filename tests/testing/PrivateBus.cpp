#include "testing/PrivateBus.h"
#include "testing/TiedChild.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/un.h>
#include <unistd.h>

namespace lumivane::testkit {
namespace {

std::string xmlEscaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The session bus's own rules and limits, and no service folder: the standard session
// configuration would start any service installed on the machine (a desktop portal, dconf) when a
// case, or the program it tests, asks for its name. A case gets only the services it runs itself.
bool writeConfiguration(const std::filesystem::path& file, const std::string& socket) {
    std::ofstream out(file);
    out << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>unix:path="
        << xmlEscaped(socket)
        << "</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "  <limit name=\"max_incoming_bytes\">1000000000</limit>\n"
           "  <limit name=\"max_outgoing_bytes\">1000000000</limit>\n"
           "  <limit name=\"max_message_size\">1000000000</limit>\n"
           "  <limit name=\"max_completed_connections\">100000</limit>\n"
           "  <limit name=\"max_connections_per_user\">100000</limit>\n"
           "  <limit name=\"max_names_per_connection\">50000</limit>\n"
           "  <limit name=\"max_match_rules_per_connection\">50000</limit>\n"
           "  <limit name=\"max_replies_per_connection\">50000</limit>\n"
           "</busconfig>\n";
    out.close();
    return bool(out);
}

} // namespace

PrivateBus::PrivateBus() {
    const std::string socket = (folder_.path() / "bus").string();
    if (socket.size() >= sizeof(sockaddr_un::sun_path)) {
        std::fprintf(stderr, "no private bus: %s is too long for a socket's path\n", socket.c_str());
        return;
    }
    const std::string configuration = (folder_.path() / "bus.conf").string();
    if (!writeConfiguration(configuration, socket)) {
        std::fprintf(stderr, "no private bus: cannot write %s\n", configuration.c_str());
        return;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    const int writeEnd = fds[1];
    std::string reason;
    // The daemon prints its address on the pipe's write end, which only its own exec keeps: a child
    // another thread starts meanwhile would hold the pipe open past the daemon's end.
    daemon_ = spawnTied({"dbus-daemon", "--config-file=" + configuration, "--nofork", "--nopidfile",
                         "--print-address=" + std::to_string(writeEnd)},
                        reason, [writeEnd] {
                            // Quiet: without the right to raise its file limit it says so at every start.
                            const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
                            if (null >= 0) ::dup2(null, STDERR_FILENO);
                            return ::fcntl(writeEnd, F_SETFD, 0) == 0;
                        });
    ::close(writeEnd);
    if (daemon_ > 0)
        address_ = QString::fromStdString(readLine(fds[0], std::chrono::seconds(10)));
    else
        std::fprintf(stderr, "no private bus: %s\n", reason.c_str());
    ::close(fds[0]);
}

// Asked to end, the daemon removes its socket; one that does not within the grace is killed, and
// the folder takes the socket with it.
PrivateBus::~PrivateBus() {
    endChild(daemon_, std::chrono::seconds(2));
}

} // namespace lumivane::testkit
