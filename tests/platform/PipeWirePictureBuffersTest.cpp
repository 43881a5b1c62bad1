// Which of the buffers taken together holds the picture to hand on: GNOME's compositor sends,
// beside its pictures, buffers that carry only the pointer's metadata (an empty chunk marked
// corrupted), and those must neither pass for a picture nor hide an older one.
#include "platform/wayland/PipeWirePictureBuffers.h"

#include <spa/buffer/meta.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace lumivane {
namespace {

constexpr int kWidth = 8, kHeight = 4, kStride = kWidth * 4;

struct Buffer {
    enum class Kind { picture, pointerOnly, corruptedChunk, corruptedHeader, shortChunk };
    explicit Buffer(Kind kind) : pixels(kStride * kHeight) {
        header.flags = kind == Kind::corruptedHeader ? SPA_META_HEADER_FLAG_CORRUPTED : 0;
        meta.type = SPA_META_Header;
        meta.size = sizeof header;
        meta.data = &header;
        chunk.stride = kStride;
        chunk.size = kind == Kind::pointerOnly ? 0 : uint32_t(pixels.size());
        chunk.flags =
            kind == Kind::pointerOnly || kind == Kind::corruptedChunk ? SPA_CHUNK_FLAG_CORRUPTED : 0;
        chunk.offset = kind == Kind::shortChunk ? kStride : 0;
        data.data = pixels.data();
        data.maxsize = uint32_t(pixels.size());
        data.chunk = &chunk;
        buffer.n_metas = 1;
        buffer.metas = &meta;
        buffer.n_datas = 1;
        buffer.datas = &data;
    }
    std::vector<uint8_t> pixels;
    spa_meta_header header{};
    spa_meta meta{};
    spa_chunk chunk{};
    spa_data data{};
    spa_buffer buffer{};
};

TEST(PipeWirePictureBuffers, TheNewestBufferThatHoldsAPictureIsChosenAndAPointerOnlyOneNeverHidesIt) {
    using Kind = Buffer::Kind;
    struct Case {
        const char* name;
        std::vector<Kind> buffers;
        std::optional<size_t> chosen;
    };
    const Case cases[] = {
        {"one picture", {Kind::picture}, 0},
        {"the pointer alone", {Kind::pointerOnly}, std::nullopt},
        {"a picture, then the pointer alone", {Kind::picture, Kind::pointerOnly}, 0},
        {"two pictures", {Kind::picture, Kind::pointerOnly, Kind::picture}, 2},
        {"a corrupted chunk with a size", {Kind::picture, Kind::corruptedChunk}, 0},
        {"a corrupted header", {Kind::corruptedHeader}, std::nullopt},
        {"a picture past the end of its memory", {Kind::shortChunk}, std::nullopt},
        {"nothing", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<Buffer>> owned;
        std::vector<spa_buffer*> buffers;
        for (auto kind : c.buffers) {
            owned.push_back(std::make_unique<Buffer>(kind));
            buffers.push_back(&owned.back()->buffer);
        }
        EXPECT_EQ(newestPictureBuffer(buffers, kWidth, kHeight), c.chosen);
    }
}

} // namespace
} // namespace lumivane
