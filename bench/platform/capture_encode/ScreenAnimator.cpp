#include "ScreenAnimator.h"

#include "platform/CaptureTimeCode.h"
#include "platform/Clock.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <ctime>
#include <vector>

namespace lumivane::bench {

uint32_t animatorTileColour(int column, int row, long step) {
    const uint32_t r = uint32_t(column * 37 + step * 5) & 0xFF, g = uint32_t(row * 53 + step * 3) & 0xFF,
                   b = uint32_t((column ^ row) * 29 + step) & 0xFF;
    return r << 16 | g << 8 | b;
}

namespace {
constexpr int kTile = kAnimatorTile;

long long threadCpuNanos() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1'000'000'000LL + t.tv_nsec;
}
} // namespace

bool ScreenAnimator::start(const std::string& display, int width, int height) {
    connection_ = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(connection_)) return false;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    gc_ = xcb_generate_id(connection_);
    xcb_create_gc(connection_, gc_, root_, 0, nullptr);
    width_ = width;
    height_ = height;
    drawBackground();
    running_ = true;
    thread_ = std::thread([this] { run(); });
    return true;
}

void ScreenAnimator::stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
    if (connection_) xcb_disconnect(connection_);
    connection_ = nullptr;
}

void ScreenAnimator::drawBackground() {
    for (int row = 0; row * kTile < height_; ++row)
        for (int column = 0; column * kTile < width_; ++column) {
            const uint32_t colour = animatorTileColour(column, row, 0);
            xcb_change_gc(connection_, gc_, XCB_GC_FOREGROUND, &colour);
            xcb_rectangle_t tile{int16_t(column * kTile), int16_t(row * kTile), kTile - 2, kTile - 2};
            xcb_poly_fill_rectangle(connection_, root_, gc_, 1, &tile);
        }
    free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

void ScreenAnimator::drawFrame(long step) {
    // A band an eighth of the screen wide, moving a tile per frame, repainted in new colours.
    const int columns = (width_ + kTile - 1) / kTile, band = std::max(1, columns / 8);
    const int first = int(step % columns);
    for (int row = 0; row * kTile < height_; ++row)
        for (int c = 0; c < band; ++c) {
            const int column = (first + c) % columns;
            const uint32_t colour = animatorTileColour(column, row, step);
            xcb_change_gc(connection_, gc_, XCB_GC_FOREGROUND, &colour);
            xcb_rectangle_t tile{int16_t(column * kTile), int16_t(row * kTile), kTile - 2, kTile - 2};
            xcb_poly_fill_rectangle(connection_, root_, gc_, 1, &tile);
        }
    // The time code last, stamped with the moment the frame is complete.
    const int side = CaptureTimeCode::blockSize(width_);
    const auto micros = uint64_t(Clock::system().uptime().count() / 1000);
    const auto bits = CaptureTimeCode::bits(micros);
    std::vector<xcb_rectangle_t> white, black;
    for (int i = 0; i < CaptureTimeCode::kBits; ++i) {
        xcb_rectangle_t block{int16_t(i % CaptureTimeCode::kGrid * side),
                              int16_t(i / CaptureTimeCode::kGrid * side), uint16_t(side), uint16_t(side)};
        (bits[size_t(i)] ? white : black).push_back(block);
    }
    const uint32_t whiteColour = 0xFFFFFF, blackColour = 0;
    xcb_change_gc(connection_, gc_, XCB_GC_FOREGROUND, &whiteColour);
    xcb_poly_fill_rectangle(connection_, root_, gc_, uint32_t(white.size()), white.data());
    xcb_change_gc(connection_, gc_, XCB_GC_FOREGROUND, &blackColour);
    xcb_poly_fill_rectangle(connection_, root_, gc_, uint32_t(black.size()), black.data());
    free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

void ScreenAnimator::run() {
    const auto interval = std::chrono::nanoseconds(1'000'000'000 / 60);
    auto next = Clock::system().uptime();
    const long long cpuStart = threadCpuNanos();
    for (long step = 1; running_; ++step) {
        drawFrame(step);
        cpuNanos_ = threadCpuNanos() - cpuStart;
        next += interval;
        const auto now = Clock::system().uptime();
        if (next > now)
            std::this_thread::sleep_for(next - now);
        else
            next = now;
    }
}

} // namespace lumivane::bench
