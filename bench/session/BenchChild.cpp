#include "BenchChild.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace lumivane::bench {

double cpuSecondsSelf() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double cpuSecondsOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i)
        fields >> skip; // state ... cmajflt
    double utime = 0, stime = 0;
    fields >> utime >> stime;
    return (utime + stime) / double(sysconf(_SC_CLK_TCK));
}

bool runOnCores(const std::string& cpus) {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::istringstream list(cpus);
    std::string range;
    while (std::getline(list, range, ',')) {
        const auto dash = range.find('-');
        const int first = std::atoi(range.c_str());
        const int last = dash == std::string::npos ? first : std::atoi(range.c_str() + dash + 1);
        if (range.empty() || first < 0 || last < first || last >= CPU_SETSIZE) return false;
        for (int cpu = first; cpu <= last; ++cpu)
            CPU_SET(cpu, &set);
    }
    return CPU_COUNT(&set) > 0 && ::sched_setaffinity(0, sizeof set, &set) == 0;
}

bool Child::start(const std::vector<std::string>& given, bool talks, bool quiet, const std::string& cpus) {
    std::vector<std::string> arguments = given;
    // taskset runs the program in its own place, so the child's pid is the program's.
    if (!cpus.empty()) arguments.insert(arguments.begin(), {"/usr/bin/taskset", "-c", cpus});
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    if (talks) posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (quiet) {
        if (!talks) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const int failed = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = ::fdopen(out[0], "r");
    if (failed != 0) pid_ = -1;
    return pid_ > 0;
}

bool Child::say(const std::string& line) {
    const std::string text = line + "\n";
    return ::write(input_, text.data(), text.size()) == ssize_t(text.size());
}

std::string Child::line() {
    char buffer[512];
    if (!output_ || !std::fgets(buffer, sizeof buffer, output_)) return {};
    std::string text(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

std::string Child::lineWithin(double seconds) {
    if (!output_) return {};
    pollfd ready{::fileno(output_), POLLIN, 0};
    if (::poll(&ready, 1, int(seconds * 1000)) <= 0) return {};
    return line();
}

void Child::closeInput() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
}

void Child::stop(double graceSeconds) {
    closeInput();
    if (pid_ > 0) {
        int status = 0;
        for (int i = 0; i < int(graceSeconds * 10) && ::waitpid(pid_, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (::waitpid(pid_, &status, WNOHANG) == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
    }
    pid_ = -1;
    if (output_) std::fclose(output_);
    output_ = nullptr;
}

std::vector<std::string> ffmpegLowLatencyH264(const std::vector<std::string>& input, int64_t bitRate,
                                              int port) {
    std::vector<std::string> arguments = {"/usr/bin/ffmpeg", "-hide_banner", "-nostats", "-loglevel",
                                          "error"};
    arguments.insert(arguments.end(), input.begin(), input.end());
    const std::vector<std::string> output = {"-c:v",
                                             "libx264",
                                             "-preset",
                                             "ultrafast",
                                             "-tune",
                                             "zerolatency",
                                             "-b:v",
                                             std::to_string(bitRate),
                                             "-g",
                                             "60",
                                             "-x264-params",
                                             "aud=1",
                                             "-f",
                                             "h264",
                                             "tcp://127.0.0.1:" + std::to_string(port)};
    arguments.insert(arguments.end(), output.begin(), output.end());
    return arguments;
}

std::vector<std::string> ffmpegX11Grab(const std::string& display, int width, int height) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    return {"-f", "x11grab", "-framerate", "60", "-video_size", size, "-draw_mouse", "0", "-i", display};
}

} // namespace lumivane::bench
