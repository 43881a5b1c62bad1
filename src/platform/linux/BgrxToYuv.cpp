#include "platform/linux/BgrxToYuv.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <pthread.h>

namespace lumivane {

BgrxToYuv::BgrxToYuv(int threads) {
    for (int band = 1; band < threads; ++band)
        workers_.emplace_back([this, band] { work(band); });
}

BgrxToYuv::~BgrxToYuv() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (auto& worker : workers_)
        worker.join();
}

void BgrxToYuv::work(int band) {
    pthread_setname_np(pthread_self(), "Lumivane yuv"); // 15 bytes at most, or no name is set
    uint64_t seen = 0;
    for (;;) {
        std::function<void(int)> job;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) return;
            seen = generation_;
            job = job_;
        }
        job(band);
        std::lock_guard lock(mutex_);
        if (--pending_ == 0) changed_.notify_all();
    }
}

void BgrxToYuv::convert(const uint8_t* pixels, int stride, AVFrame& picture) {
    const ScreenRect whole{0, 0, picture.width, picture.height};
    convert(pixels, stride, picture, std::span(&whole, 1));
}

void BgrxToYuv::convert(const uint8_t* pixels, int stride, AVFrame& picture,
                        std::span<const ScreenRect> parts) {
    const int bands = int(workers_.size()) + 1;
    // Each band takes its share of the row pairs of every part, so every band writes whole chroma rows.
    auto run = [&](int band) {
        for (const auto& part : parts) {
            const ScreenRect even = part.evenWithin(picture.width, picture.height);
            if (even.empty()) continue;
            const int pairs = even.height / 2;
            const int first = pairs * band / bands * 2, end = pairs * (band + 1) / bands * 2;
            if (end > first)
                convertBlock(pixels, stride, picture, {even.x, even.y + first, even.width, end - first});
        }
    };
    {
        std::lock_guard lock(mutex_);
        job_ = run;
        pending_ = bands - 1;
        ++generation_;
    }
    changed_.notify_all();
    run(0);
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return pending_ == 0; });
    job_ = nullptr;
}

// Row by row in loops of plain 16-bit arithmetic that the compiler turns into vector code (with an
// AVX2 version picked at run time where the processor has it). Clang, used only for the fuzz
// targets, and the thread sanitizer, whose runtime is not up yet when the version is picked at
// load time, take the plain version.
#if defined(__clang__) || defined(__SANITIZE_THREAD__)
#define LUMIVANE_VECTOR_CLONES
#else
#define LUMIVANE_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#endif
LUMIVANE_VECTOR_CLONES void BgrxToYuv::convertBlock(const uint8_t* pixels, int stride, AVFrame& picture,
                                                    const ScreenRect& block) {
    const int width = block.width, firstRow = block.y, endRow = block.y + block.height, left = block.x;
    const bool nv12 = picture.format == AV_PIX_FMT_NV12;
    pixels += size_t(left) * 4;
    for (int y = firstRow; y + 1 < endRow; y += 2) {
        const uint8_t* top = pixels + size_t(y) * size_t(stride);
        const uint8_t* bottom = top + stride;
        for (int half = 0; half < 2; ++half) {
            const uint8_t* __restrict in = half ? bottom : top;
            uint8_t* __restrict out =
                picture.data[0] + size_t(y + half) * size_t(picture.linesize[0]) + size_t(left);
            for (int x = 0; x < width; ++x) {
                const uint16_t b = in[4 * x], g = in[4 * x + 1], r = in[4 * x + 2];
                out[x] = uint8_t(uint16_t(uint16_t(66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
            }
        }
        const uint8_t* __restrict a = top;
        const uint8_t* __restrict c = bottom;
        uint8_t* __restrict u =
            picture.data[1] + size_t(y / 2) * size_t(picture.linesize[1]) + size_t(nv12 ? left : left / 2);
        uint8_t* __restrict v =
            nv12 ? nullptr : picture.data[2] + size_t(y / 2) * size_t(picture.linesize[2]) + size_t(left / 2);
        auto chroma = [&](int i, uint8_t& cb, uint8_t& cr) {
            const int16_t b = int16_t((a[8 * i] + a[8 * i + 4] + c[8 * i] + c[8 * i + 4] + 2) >> 2);
            const int16_t g = int16_t((a[8 * i + 1] + a[8 * i + 5] + c[8 * i + 1] + c[8 * i + 5] + 2) >> 2);
            const int16_t r = int16_t((a[8 * i + 2] + a[8 * i + 6] + c[8 * i + 2] + c[8 * i + 6] + 2) >> 2);
            cb = uint8_t(int16_t(int16_t(-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
            cr = uint8_t(int16_t(int16_t(112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
        };
        if (nv12)
            for (int i = 0; i < width / 2; ++i)
                chroma(i, u[2 * i], u[2 * i + 1]);
        else
            for (int i = 0; i < width / 2; ++i)
                chroma(i, u[i], v[i]);
    }
}

} // namespace lumivane
