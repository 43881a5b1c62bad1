#pragma once
#include "platform/VideoEncoder.h"

#include <cstdint>
#include <span>
#include <vector>

namespace lumivane {

// The NAL units of an Annex B byte stream, without their start codes, in order.
std::vector<NalUnitRange> splitAnnexB(std::span<const uint8_t> bytes);

bool isParameterSet(VideoCodec codec, uint8_t header);
// Access-unit delimiters carry nothing a receiver needs once the frame is its own packet.
bool isAccessUnitDelimiter(VideoCodec codec, uint8_t header);

// The units of an encoded packet that go into a frame packet: everything but parameter sets and
// delimiters (the parameter sets travel on their own in front of each key frame).
std::vector<NalUnitRange> frameUnits(VideoCodec codec, std::span<const uint8_t> bytes);

// The parameter sets in an encoder's global header (Annex B), in the order it holds them.
VideoParameterSets parameterSetsFromHeader(VideoCodec codec, std::span<const uint8_t> header);

} // namespace lumivane
