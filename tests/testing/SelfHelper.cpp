#include "testing/SelfHelper.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace lumivane::testkit {

pid_t startSelfHelper(const std::string& test, const std::map<std::string, std::string>& variables,
                      int seconds) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    std::string filter = "--gtest_filter=" + test;
    std::string self = "/proc/self/exe";
    char* argv[] = {self.data(), filter.data(), nullptr};
    std::vector<std::string> env;
    for (const auto& [name, value] : variables)
        env.push_back(name + "=" + value);
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t helper = -1;
    const int spawned = posix_spawn(&helper, self.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string line;
    pollfd p{fds[0], POLLIN, 0};
    while (spawned == 0 && ::poll(&p, 1, seconds * 1000) > 0) {
        char c;
        if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
        line.push_back(c);
    }
    ::close(fds[0]);
    if (spawned != 0) return -1;
    if (line != "ready") {
        ::kill(helper, SIGKILL);
        ::waitpid(helper, nullptr, 0);
        return -1;
    }
    return helper;
}

bool tellParent(const std::string& line) {
    const std::string text = line + "\n";
    return ::write(3, text.data(), text.size()) == ssize_t(text.size());
}

bool joinParentNetwork() {
    const int parentNet =
        ::open(("/proc/" + std::to_string(::getppid()) + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC);
    if (parentNet < 0) return false;
    const bool joined = ::setns(parentNet, CLONE_NEWNET) == 0;
    ::close(parentNet);
    return joined;
}

} // namespace lumivane::testkit
