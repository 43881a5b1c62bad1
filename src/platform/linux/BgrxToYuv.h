#pragma once
#include "platform/linux/ScreenRect.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

extern "C" {
struct AVFrame;
}

namespace lumivane {

// Converts 32-bit screen pixels (blue first) to NV12 or YUV 4:2:0 at the same size, BT.601 video
// range like libswscale's default, in horizontal bands on several threads. For the usual case of
// a screen captured at its own size this is several times cheaper than libswscale's generic path
// (whose half-width chroma input has no SIMD version), which stays for scaling.
class BgrxToYuv {
public:
    explicit BgrxToYuv(int threads);
    ~BgrxToYuv();
    BgrxToYuv(const BgrxToYuv&) = delete;
    BgrxToYuv& operator=(const BgrxToYuv&) = delete;

    // `picture` is NV12 or YUV420P of the source's size (even width and height). Only the given
    // parts are converted (grown to even edges); the rest of the picture is left as it was.
    void convert(const uint8_t* pixels, int stride, AVFrame& picture, std::span<const ScreenRect> parts);
    void convert(const uint8_t* pixels, int stride, AVFrame& picture);

    // One block with even edges.
    static void convertBlock(const uint8_t* pixels, int stride, AVFrame& picture, const ScreenRect& block);

private:
    void work(int band);

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void(int)> job_;
    uint64_t generation_ = 0;
    int pending_ = 0;
    bool stopping_ = false;
};

} // namespace lumivane
