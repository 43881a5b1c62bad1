#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace lumivane::demo {

// Keeps an X screen moving: a bar sweeping across a slowly changing background, about 60 times a
// second, so that a capture of it has new pictures to send. The demo's virtual display shows no
// application of its own; this is what the receiver sees.
class ScreenAnimator {
public:
    // False when the X display cannot be opened.
    bool start(const std::string& xDisplay);
    void stop();
    ~ScreenAnimator() { stop(); }

private:
    void run(void* connection, int screen);
    std::atomic<bool> running_{false};
    std::thread thread_;
};

} // namespace lumivane::demo
