// Converting one captured 32-bit screen to the encoder's 4:2:0 layout at the preset sizes: the
// capture's own band converter beside libswscale's threaded path.
#include "platform/linux/ScreenConverter.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <vector>

using namespace lumivane;

namespace {

void convertScreen(benchmark::State& state, bool scaled) {
    const int width = int(state.range(0)), height = int(state.range(1));
    std::vector<uint8_t> screen(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < screen.size(); ++i)
        screen[i] = uint8_t(i * 7 + i / 4096);
    // The swscale path is taken whenever the size changes; 2 pixels fewer keeps the work the same.
    const int outWidth = scaled ? width - 2 : width;
    ScreenConverter converter(width, height, outWidth, height, VideoPixelFormat::nv12, false);
    auto picture = makeVideoPicture(outWidth, height, VideoPixelFormat::nv12);
    for (auto _ : state)
        benchmark::DoNotOptimize(converter.convert(screen.data(), width * 4, *picture));
    state.SetItemsProcessed(state.iterations());
}

void BM_BandConverter(benchmark::State& state) {
    convertScreen(state, false);
}
void BM_Swscale(benchmark::State& state) {
    convertScreen(state, true);
}

BENCHMARK(BM_BandConverter)->Args({1920, 1080})->Args({3840, 2160})->Args({5120, 2880})->UseRealTime();
BENCHMARK(BM_Swscale)->Args({1920, 1080})->Args({3840, 2160})->Args({5120, 2880})->UseRealTime();

} // namespace

BENCHMARK_MAIN();
