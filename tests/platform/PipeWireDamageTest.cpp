// A buffer's video damage tells whether anything was drawn in its picture.
#include "platform/wayland/PipeWireDamage.h"

#include <spa/buffer/meta.h>

#include <gtest/gtest.h>

#include <vector>

namespace lumivane {
namespace {

// A buffer whose damage metadata has room for `room` regions, the first ones set to `regions`.
struct DamagedBuffer {
    DamagedBuffer(std::vector<spa_region> regions, size_t room) : data(room) {
        for (size_t i = 0; i < regions.size() && i < room; ++i)
            data[i].region = regions[i];
        meta.type = SPA_META_VideoDamage;
        meta.size = static_cast<uint32_t>(room * sizeof(spa_meta_region));
        meta.data = data.data();
        buffer.n_metas = 1;
        buffer.metas = &meta;
    }
    std::vector<spa_meta_region> data;
    spa_meta meta{};
    spa_buffer buffer{};
};

TEST(PipeWireDamage,
     ARegionOfSomeSizeMeansDrawnAnEmptyFirstOneMeansIdleAndMetadataThatSaysNothingMeansDrawn) {
    struct Case {
        const char* name;
        std::vector<spa_region> regions;
        size_t room;
        bool drawn;
    };
    const Case cases[] = {
        {"one region", {SPA_REGION(10, 20, 30, 40)}, 4, true},
        {"regions filling the room", {SPA_REGION(0, 0, 1, 1), SPA_REGION(5, 5, 2, 2)}, 2, true},
        {"an empty first region", {SPA_REGION(0, 0, 0, 0), SPA_REGION(5, 5, 2, 2)}, 4, false},
        {"no room for a region", {}, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DamagedBuffer buffer(c.regions, c.room);
        EXPECT_EQ(pipeWireBufferDrawn(&buffer.buffer), c.drawn);
    }
    spa_buffer bare{};
    EXPECT_TRUE(pipeWireBufferDrawn(&bare));
}

} // namespace
} // namespace lumivane
