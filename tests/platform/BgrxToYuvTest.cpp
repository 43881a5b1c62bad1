// The capture's own converter against libswscale's reading of the same screen pixels.
#include "platform/linux/BgrxToYuv.h"
#include "platform/VideoFrame.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <cstdlib>

namespace lumivane {
namespace {

class BgrxToYuvTest : public testing::TestWithParam<VideoPixelFormat> {};

TEST_P(BgrxToYuvTest, MatchesLibswscaleWithinRounding) {
    const int width = 96, height = 50, stride = width * 4 + 16;
    std::vector<uint8_t> screen(size_t(stride) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* pixel = &screen[size_t(y) * stride + size_t(x) * 4];
            // Smooth areas and hard edges, the extremes included; one colour per 2 x 2 block, so
            // that libswscale's point-sampled chroma and the converter's average agree.
            const int bx = x / 2, by = y / 2;
            pixel[0] = uint8_t(bx * 255 / (width / 2 - 1));
            pixel[1] = uint8_t((by / 3) % 2 ? 255 : 0);
            pixel[2] = uint8_t((bx + by) * 7);
            pixel[3] = 0x5A; // the fourth byte is not alpha and must not matter
        }
    auto ours = makeVideoPicture(width, height, GetParam());
    auto reference = makeVideoPicture(width, height, GetParam());
    BgrxToYuv converter(3);
    converter.convert(screen.data(), stride, *ours);

    SwsContext* sws =
        sws_getContext(width, height, AV_PIX_FMT_BGR0, width, height, AVPixelFormat(reference->format),
                       SWS_POINT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    ASSERT_TRUE(sws);
    const uint8_t* source[] = {screen.data()};
    const int strides[] = {stride};
    sws_scale(sws, source, strides, 0, height, reference->data, reference->linesize);
    sws_freeContext(sws);

    int worstLuma = 0, worstChroma = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            worstLuma = std::max(worstLuma, std::abs(ours->data[0][y * ours->linesize[0] + x] -
                                                     reference->data[0][y * reference->linesize[0] + x]));
    const int planes = GetParam() == VideoPixelFormat::nv12 ? 1 : 2;
    const int chromaWidth = GetParam() == VideoPixelFormat::nv12 ? width : width / 2;
    for (int plane = 1; plane <= planes; ++plane)
        for (int y = 0; y < height / 2; ++y)
            for (int x = 0; x < chromaWidth; ++x)
                worstChroma = std::max(worstChroma,
                                       std::abs(ours->data[plane][y * ours->linesize[plane] + x] -
                                                reference->data[plane][y * reference->linesize[plane] + x]));
    EXPECT_LE(worstLuma, 1);
    EXPECT_LE(worstChroma, 1);
}

INSTANTIATE_TEST_SUITE_P(Layouts, BgrxToYuvTest,
                         testing::Values(VideoPixelFormat::nv12, VideoPixelFormat::yuv420p),
                         [](const auto& param) {
                             return param.param == VideoPixelFormat::nv12 ? "NV12" : "YUV420P";
                         });

} // namespace
} // namespace lumivane
