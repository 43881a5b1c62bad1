#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace lumivane::bench {

// The least a consumer of a compositor's video node does, to compare the project's capture with:
// BGRx pictures of one size at up to 60 per second in shared memory (with room for the pointer's
// metadata, as the capture asks when the receiver draws the pointer), each buffer given back at
// once, the ones holding a picture counted. Runs on PipeWire's own thread loop.
class MinimalPipeWireConsumer {
public:
    MinimalPipeWireConsumer();
    ~MinimalPipeWireConsumer();
    bool start(uint32_t node, int width, int height, std::string& error);
    void stop();
    int64_t pictures() const;
    int64_t withoutPicture() const;

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

} // namespace lumivane::bench
