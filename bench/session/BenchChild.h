// Child processes of the end-to-end benchmarks: spawned with argv vectors (no shell), standard
// input and output on pipes, and their CPU time read from /proc.
#pragma once
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace lumivane::bench {

// CPU seconds (user and system) this process, or another one, has used so far.
double cpuSecondsSelf();
double cpuSecondsOf(pid_t pid);

// Keeps this process (and the children it starts from now on) on the cores of taskset's list
// `cpus` ("6,7", "2-5"); false when the list is not valid here.
bool runOnCores(const std::string& cpus);

// ffmpeg's low-latency H.264 chain (libx264 ultrafast, zerolatency, one key frame a second at
// 60 fps) reading `input` (its "-f … -i …" arguments) and sending Annex B to 127.0.0.1:port:
// the tool a person would use instead, which the benchmarks measure the sender against.
std::vector<std::string> ffmpegLowLatencyH264(const std::vector<std::string>& input, int64_t bitRate,
                                              int port);

// ffmpeg's x11grab input of a width × height screen at 60 fps, without the pointer.
std::vector<std::string> ffmpegX11Grab(const std::string& display, int width, int height);

class Child {
public:
    // `talks`: its standard output comes back on a pipe (else it goes where ours goes, or nowhere
    // when `quiet`, with its standard error). `cpus` (taskset's list, e.g. "4,5"): the cores it
    // runs on, else ours.
    bool start(const std::vector<std::string>& arguments, bool talks = true, bool quiet = false,
               const std::string& cpus = {});
    ~Child() { stop(); }

    int input() const { return input_; }
    pid_t pid() const { return pid_; }
    bool say(const std::string& line);
    // One line of its output, without the line end; empty at its end of output.
    std::string line();
    // The same, waiting at most `seconds` for it (empty when none came).
    std::string lineWithin(double seconds);
    void closeInput();
    // Closes its input and waits up to `graceSeconds` for it to end, then kills it.
    void stop(double graceSeconds = 5);

private:
    pid_t pid_ = -1;
    int input_ = -1;
    FILE* output_ = nullptr;
};

} // namespace lumivane::bench
