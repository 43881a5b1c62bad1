#pragma once
#include "platform/VideoFrame.h"
#include "platform/linux/BgrxToYuv.h"

#include <memory>
#include <vector>

extern "C" {
struct SwsContext;
struct AVBufferRef;
}

namespace lumivane {

// Converts screen pixels (32-bit, blue first, fourth byte ignored) into a picture of the stream's
// size and layout in one pass of libswscale, on several threads. With scale-to-fit the screen
// keeps its aspect ratio inside the picture and the rest stays as the picture had it (black).
class ScreenConverter {
public:
    ScreenConverter(int sourceWidth, int sourceHeight, int width, int height, VideoPixelFormat format,
                    bool scalesToFit);
    ~ScreenConverter();
    ScreenConverter(const ScreenConverter&) = delete;
    ScreenConverter& operator=(const ScreenConverter&) = delete;

    bool valid() const { return direct_ || context_; }
    // With `parts`, only those parts of a picture that already holds the rest are converted (when
    // the screen is not scaled; scaling always converts the whole screen).
    bool convert(const uint8_t* pixels, int stride, AVFrame& picture,
                 const std::vector<ScreenRect>* parts = nullptr);

private:
    std::unique_ptr<BgrxToYuv> direct_; // same size into YUV: no libswscale
    SwsContext* context_ = nullptr;
    AVFrame* source_ = nullptr;
    AVFrame* target_ = nullptr;
    int sourceWidth_, sourceHeight_;
    int x_ = 0, y_ = 0, width_ = 0, height_ = 0; // the picture's part the screen goes into
};

} // namespace lumivane
