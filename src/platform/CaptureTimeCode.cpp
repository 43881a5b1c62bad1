#include "platform/CaptureTimeCode.h"

#include <cstring>

namespace lumivane::CaptureTimeCode {

namespace {
constexpr uint8_t kMarker = 0xA7;
constexpr uint64_t kMask48 = (uint64_t(1) << 48) - 1;

uint8_t check(uint64_t value) {
    uint8_t sum = 0x5C;
    for (int i = 0; i < 6; ++i)
        sum = uint8_t((sum << 1 | sum >> 7) ^ uint8_t(value >> (8 * i)));
    return sum;
}

uint64_t word(uint64_t microseconds) {
    const uint64_t value = microseconds & kMask48;
    return uint64_t(kMarker) << 56 | value << 8 | check(value);
}

template <class Fill> void forEachBlock(int pictureWidth, uint64_t microseconds, Fill fill) {
    const int side = blockSize(pictureWidth);
    const auto values = bits(microseconds);
    for (int i = 0; i < kBits; ++i)
        fill((i % kGrid) * side, (i / kGrid) * side, side, values[size_t(i)]);
}
} // namespace

int blockSize(int pictureWidth) {
    return pictureWidth >= 3840 ? 32 : 16;
}

std::array<bool, kBits> bits(uint64_t microseconds) {
    const uint64_t w = word(microseconds);
    std::array<bool, kBits> out{};
    for (int i = 0; i < kBits; ++i)
        out[size_t(i)] = (w >> (kBits - 1 - i)) & 1;
    return out;
}

void writeLuma(uint8_t* plane, int stride, int width, int height, uint64_t microseconds) {
    if (width < codeSize(width) || height < codeSize(width)) return;
    forEachBlock(width, microseconds, [&](int x, int y, int side, bool white) {
        for (int row = y; row < y + side; ++row)
            std::memset(plane + size_t(row) * size_t(stride) + size_t(x), white ? 235 : 16, size_t(side));
    });
}

void writeBGRA(uint8_t* pixels, int stride, int width, int height, uint64_t microseconds) {
    if (width < codeSize(width) || height < codeSize(width)) return;
    forEachBlock(width, microseconds, [&](int x, int y, int side, bool white) {
        for (int row = y; row < y + side; ++row) {
            auto* at = reinterpret_cast<uint32_t*>(pixels + size_t(row) * size_t(stride)) + x;
            for (int column = 0; column < side; ++column)
                at[column] = white ? 0xFFFFFFFFu : 0xFF000000u;
        }
    });
}

std::optional<uint64_t> readLuma(const uint8_t* plane, int stride, int width, int height) {
    const int side = blockSize(width);
    if (!plane || width < codeSize(width) || height < codeSize(width)) return std::nullopt;
    uint64_t w = 0;
    for (int i = 0; i < kBits; ++i) {
        // The middle half of the block: edges blur most under compression.
        const int x0 = (i % kGrid) * side + side / 4, y0 = (i / kGrid) * side + side / 4;
        unsigned sum = 0;
        for (int y = y0; y < y0 + side / 2; ++y)
            for (int x = x0; x < x0 + side / 2; ++x)
                sum += plane[size_t(y) * size_t(stride) + size_t(x)];
        const unsigned mean = sum / unsigned(side / 2 * side / 2);
        w = w << 1 | (mean >= 128 ? 1 : 0);
    }
    const uint64_t value = (w >> 8) & kMask48;
    if (uint8_t(w >> 56) != kMarker || uint8_t(w) != check(value)) return std::nullopt;
    return value;
}

} // namespace lumivane::CaptureTimeCode
