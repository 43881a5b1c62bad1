// The formats a capture offers and the memory their pictures come in: linear DMA-BUF first, shared
// memory after it; a DMA-BUF layout other than linear is never read.
#include "platform/wayland/PipeWireDmaBuf.h"
#include "platform/wayland/PipeWireVideoFormat.h"

#include <spa/param/video/format-utils.h>

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

namespace lumivane {
namespace {

constexpr int64_t kLinear = 0;
constexpr int64_t kTiled = 0x0100000000000001; // a GPU's X-tiled layout

const spa_pod_prop* modifierOf(const spa_pod* format) {
    return spa_pod_find_prop(format, nullptr, SPA_FORMAT_VIDEO_modifier);
}

// An agreed format as a producer answers, with the given modifier or none.
const spa_pod* agreedFormat(spa_pod_builder& builder, std::optional<int64_t> modifier) {
    spa_video_info_raw info{};
    info.format = SPA_VIDEO_FORMAT_BGRx;
    info.size = SPA_RECTANGLE(1920, 1080);
    info.modifier = modifier.value_or(0);
    if (modifier) info.flags = SPA_VIDEO_FLAG_MODIFIER;
    return spa_format_video_raw_build(&builder, SPA_PARAM_Format, &info);
}

TEST(PipeWirePictureMemory, LinearDmaBufIsOfferedFirstAndSharedMemoryAfterItAtTheSameSize) {
    uint8_t room[2048];
    auto builder = SPA_POD_BUILDER_INIT(room, sizeof room);
    const auto formats =
        pipeWireVideoFormats(builder, 1920, 1080, true, 16384, std::chrono::milliseconds(16));
    ASSERT_EQ(formats.size(), 2u);
    const auto* modifier = modifierOf(formats[0]);
    ASSERT_NE(modifier, nullptr);
    int64_t value = -1;
    ASSERT_EQ(spa_pod_get_long(&modifier->value, &value), 0);
    EXPECT_EQ(value, kLinear);
    // A producer without DMA-BUF must not take it as optional.
    EXPECT_TRUE(modifier->flags & SPA_POD_PROP_FLAG_MANDATORY);
    EXPECT_EQ(modifierOf(formats[1]), nullptr);
    for (const auto* format : formats) {
        spa_rectangle size{};
        ASSERT_EQ(spa_pod_parse_object(format, SPA_TYPE_OBJECT_Format, nullptr, SPA_FORMAT_VIDEO_size,
                                       SPA_POD_Rectangle(&size)),
                  1);
        EXPECT_EQ(size.width, 1920u);
        EXPECT_EQ(size.height, 1080u);
    }
}

TEST(PipeWirePictureMemory, TheAgreedFormatSaysSharedMemoryOrLinearDmaBufAndATiledLayoutIsRefused) {
    struct Case {
        const char* name;
        std::optional<int64_t> modifier;
        std::optional<PipeWirePictureMemory> memory;
    };
    const Case cases[] = {
        {"no modifier", std::nullopt, PipeWirePictureMemory::shared},
        {"linear", kLinear, PipeWirePictureMemory::linearDmaBuf},
        {"tiled", kTiled, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t room[1024];
        auto builder = SPA_POD_BUILDER_INIT(room, sizeof room);
        EXPECT_EQ(pipeWirePictureMemory(agreedFormat(builder, c.modifier)), c.memory);
    }
    const spa_pod notAnObject = SPA_POD_INIT_None();
    EXPECT_EQ(pipeWirePictureMemory(&notAnObject), std::nullopt);
}

TEST(DmaBufMapping, ReadsTheMappedPixelsAndRefusesAReadOfMemoryThatIsNoDmaBuf) {
    EXPECT_EQ(DmaBufMapping::map(-1, 4096), nullptr);
    const int fd = ::memfd_create("pixels", MFD_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 4096), 0);
    const uint8_t pixel[4] = {1, 2, 3, 4};
    ASSERT_EQ(::pwrite(fd, pixel, sizeof pixel, 100), ssize_t(sizeof pixel));
    EXPECT_EQ(DmaBufMapping::map(fd, 0), nullptr);
    auto mapping = DmaBufMapping::map(fd, 4096);
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(mapping->data()[102], 3);
    // The kernel's read bracket exists only for DMA-BUF: without it the picture is not read.
    EXPECT_FALSE(DmaBufMapping::ReadAccess(*mapping).ok());
    mapping.reset();
    ::close(fd);
}

} // namespace
} // namespace lumivane
