#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace lumivane {

// A time written into a picture as large black and white blocks in its top-left corner, so that
// it survives lossy encoding and can be read back from the decoded picture: the synthetic capture
// writes each frame's capture time, the benchmark draws the current time onto an X screen, and
// the receiving side reads it to measure latency.
//
// The code is a grid of 8 x 8 square blocks: 8 marker bits, 48 bits of microseconds, 8 check
// bits, most significant first, row by row. A block is white for 1 and black for 0.
namespace CaptureTimeCode {

inline constexpr int kGrid = 8;
inline constexpr int kBits = kGrid * kGrid;

// Block side in pixels for a picture of this width: 16, or 32 from 3840 up, so that blocks cover
// whole macroblocks at any size the presets use.
int blockSize(int pictureWidth);
// Side of the whole code in pixels.
inline int codeSize(int pictureWidth) {
    return blockSize(pictureWidth) * kGrid;
}

// The 64 block values for a time (only its low 48 bits of microseconds are kept).
std::array<bool, kBits> bits(uint64_t microseconds);

// Writes the code into an 8-bit plane (luma, or one byte per pixel): 235 for white, 16 for black.
// Does nothing when the picture is smaller than the code.
void writeLuma(uint8_t* plane, int stride, int width, int height, uint64_t microseconds);
// The same into BGRA pixels (white and black).
void writeBGRA(uint8_t* pixels, int stride, int width, int height, uint64_t microseconds);

// Reads the code back from a luma plane: the microseconds, or no value when the marker or the
// check does not match (no code, or one damaged beyond reading).
std::optional<uint64_t> readLuma(const uint8_t* plane, int stride, int width, int height);

} // namespace CaptureTimeCode

} // namespace lumivane
