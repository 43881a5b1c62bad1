#include "platform/wayland/PipeWireVideoFormat.h"

#include <spa/param/video/format-utils.h>

#include <algorithm>

namespace lumivane {
namespace {

// The kernel's code for a linear layout of a DMA-BUF's pixels (DRM_FORMAT_MOD_LINEAR).
constexpr int64_t kLinearModifier = 0;

// The rate as a fraction of frames per second, from the interval between pictures.
spa_fraction rateOf(std::chrono::nanoseconds interval) {
    const auto ns = std::max<int64_t>(interval.count(), 1'000'000);
    return SPA_FRACTION(static_cast<uint32_t>(std::clamp<int64_t>(1'000'000'000 / ns, 1, 1000)), 1);
}

const spa_pod* videoFormat(spa_pod_builder& builder, int width, int height, bool fixedSize, int maxSide,
                           std::chrono::nanoseconds interval, bool linearDmaBuf) {
    auto size = SPA_RECTANGLE(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    auto smallest = SPA_RECTANGLE(1, 1);
    auto largest = SPA_RECTANGLE(static_cast<uint32_t>(maxSide), static_cast<uint32_t>(maxSide));
    auto rate = rateOf(interval);
    auto slowest = SPA_FRACTION(0, 1);
    auto none = SPA_FRACTION(0, 1);
    spa_pod_frame frame;
    spa_pod_builder_push_object(&builder, &frame, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
    spa_pod_builder_add(
        &builder, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
        SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(3, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA), 0);
    if (linearDmaBuf) {
        // Only a producer that can give DMA-BUF pictures takes this format.
        spa_pod_builder_prop(&builder, SPA_FORMAT_VIDEO_modifier, SPA_POD_PROP_FLAG_MANDATORY);
        spa_pod_builder_long(&builder, kLinearModifier);
    }
    if (fixedSize)
        spa_pod_builder_add(&builder, SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size), 0);
    else
        spa_pod_builder_add(&builder, SPA_FORMAT_VIDEO_size,
                            SPA_POD_CHOICE_RANGE_Rectangle(&size, &smallest, &largest), 0);
    spa_pod_builder_add(&builder, SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&none),
                        SPA_FORMAT_VIDEO_maxFramerate, SPA_POD_CHOICE_RANGE_Fraction(&rate, &slowest, &rate),
                        0);
    return static_cast<const spa_pod*>(spa_pod_builder_pop(&builder, &frame));
}

} // namespace

std::vector<const spa_pod*> pipeWireVideoFormats(spa_pod_builder& builder, int width, int height,
                                                 bool fixedSize, int maxSide,
                                                 std::chrono::nanoseconds interval) {
    return {videoFormat(builder, width, height, fixedSize, maxSide, interval, true),
            videoFormat(builder, width, height, fixedSize, maxSide, interval, false)};
}

std::optional<PipeWirePictureMemory> pipeWirePictureMemory(const spa_pod* format) {
    if (!spa_pod_is_object(format)) return std::nullopt;
    const auto* modifier = spa_pod_find_prop(format, nullptr, SPA_FORMAT_VIDEO_modifier);
    if (!modifier) return PipeWirePictureMemory::shared;
    int64_t value = -1;
    if (spa_pod_get_long(&modifier->value, &value) < 0 || value != kLinearModifier) return std::nullopt;
    return PipeWirePictureMemory::linearDmaBuf;
}

} // namespace lumivane
