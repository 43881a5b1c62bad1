#include "testing/XorgDummyServer.h"
#include "testing/BuildPaths.h"
#include "testing/TempHome.h"

#include "platform/linux/RandrScreen.h"
#include "platform/linux/RandrSingleOutput.h"

#include <xcb/randr.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace lumivane::testkit {

namespace {

bool startFailed(const std::string& why) {
    std::fprintf(stderr, "no Xorg dummy server: %s\n", why.c_str());
    return false;
}

} // namespace

bool XorgDummyServer::installed() {
    return ::access(kProgram, X_OK) == 0 &&
           std::filesystem::exists("/usr/lib/xorg/modules/drivers/dummy_drv.so");
}

void XorgDummyServer::probeOutputs() const {
    RandrScreen screen(display_);
    std::free(xcb_randr_get_screen_resources_reply(
        screen.connection(), xcb_randr_get_screen_resources(screen.connection(), screen.root()), nullptr));
}

XorgDummyServer::~XorgDummyServer() {
    stop();
}

bool XorgDummyServer::start(int width, int height) {
    if (!installed()) return startFailed(std::string(kProgram) + " or its dummy driver is not installed");
    folder_ = makeTempFolder("lumivane-xorg-").string();
    if (folder_.empty()) return startFailed("no folder");
    const std::string config = folder_ + "/xorg.conf";
    std::error_code ec;
    const auto source = sourceFolder() / "tests/testing/xorg-dummy.conf";
    std::filesystem::copy_file(source, config, ec);
    if (ec) return startFailed("cannot copy " + source.string());
    const auto cookie = XCookie::random();
    if (cookie) authority_ = XAuthorityFile::create(*cookie);
    if (!authority_) return startFailed("no authority file");

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return startFailed("no pipe");
    const std::string log = folder_ + "/xorg.log";
    const std::string displayFd = std::to_string(fds[1]);
    std::vector<std::string> args = {
        kProgram,    "-displayfd", displayFd,  "-config",  config, "-auth",     authority_->path(),
        "-nolisten", "tcp",        "-noreset", "-logfile", log,    "-sharevts", "-novtswitch"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        // The server goes with the test, however the test ends.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(127);
        ::fcntl(fds[1], F_SETFD, 0);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execv(kProgram, argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    if (pid_ < 0) {
        ::close(fds[0]);
        return startFailed("no fork");
    }
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (::poll(&p, 1, 30000) > 0) {
        char c;
        if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
        number.push_back(c);
    }
    ::close(fds[0]);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        stop();
        return startFailed("the server did not come up (its log: " + log + ")");
    }
    display_ = ":" + number;
    grantXDisplayAccess(display_, *cookie);
    if (const std::string failed = showSingleOutputDesktop(display_, width, height); !failed.empty()) {
        stop();
        return startFailed("cannot show a " + std::to_string(width) + "x" + std::to_string(height) +
                           " desktop: " + failed);
    }
    return true;
}

void XorgDummyServer::stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            ::usleep(50000);
        }
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    if (!display_.empty()) revokeXDisplayAccess(display_);
    display_.clear();
    authority_.reset();
    if (!folder_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
        folder_.clear();
    }
}

} // namespace lumivane::testkit
