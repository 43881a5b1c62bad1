#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

struct xcb_connection_t;

namespace lumivane::bench {

// The animated screens' tiles, on X and on Wayland alike: their side and their colour (0xRRGGBB)
// at a step of the animation.
inline constexpr int kAnimatorTile = 64;
uint32_t animatorTileColour(int column, int row, long step);

// Keeps an X screen moving at 60 Hz: a background of coloured tiles, a band of tiles that changes
// colour and moves every frame, and the time of each drawing written in as a capture time code,
// so that a chain that captures and encodes the screen can be timed from the decoded pictures.
class ScreenAnimator {
public:
    ScreenAnimator() = default;
    ~ScreenAnimator() { stop(); }

    bool start(const std::string& display, int width, int height);
    void stop();
    // CPU time the drawing thread used, for taking it out of the chain's own figure.
    double cpuSeconds() const { return cpuNanos_.load() / 1e9; }

private:
    void run();
    void drawBackground();
    void drawFrame(long step);

    xcb_connection_t* connection_ = nullptr;
    uint32_t root_ = 0, gc_ = 0;
    int width_ = 0, height_ = 0;
    std::atomic<bool> running_{false};
    std::atomic<long long> cpuNanos_{0};
    std::thread thread_;
};

} // namespace lumivane::bench
