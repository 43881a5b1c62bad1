#include "platform/linux/NalUnits.h"

#include <cstring>

namespace lumivane {

std::vector<NalUnitRange> splitAnnexB(std::span<const uint8_t> bytes) {
    std::vector<NalUnitRange> units;
    const uint8_t* data = bytes.data();
    const size_t size = bytes.size();
    size_t start = SIZE_MAX;
    size_t i = 0;
    while (i + 3 <= size) {
        // A start code is 00 00 01; a fourth leading zero belongs to it, not to the unit before.
        const void* hit = std::memchr(data + i + 2, 1, size - i - 2);
        if (!hit) break;
        const size_t one = size_t(static_cast<const uint8_t*>(hit) - data);
        if (data[one - 1] != 0 || data[one - 2] != 0) {
            i = one - 1;
            continue;
        }
        size_t codeStart = one - 2;
        if (codeStart > 0 && data[codeStart - 1] == 0) --codeStart;
        if (start != SIZE_MAX && codeStart > start) units.push_back({start, codeStart - start});
        start = one + 1;
        i = start;
    }
    if (start != SIZE_MAX && start < size) units.push_back({start, size - start});
    return units;
}

bool isParameterSet(VideoCodec codec, uint8_t header) {
    if (codec == VideoCodec::h264) {
        const int type = header & 0x1F;
        return type == 7 || type == 8;
    }
    const int type = (header >> 1) & 0x3F;
    return type >= 32 && type <= 34;
}

bool isAccessUnitDelimiter(VideoCodec codec, uint8_t header) {
    return codec == VideoCodec::h264 ? (header & 0x1F) == 9 : ((header >> 1) & 0x3F) == 35;
}

std::vector<NalUnitRange> frameUnits(VideoCodec codec, std::span<const uint8_t> bytes) {
    auto units = splitAnnexB(bytes);
    std::erase_if(units, [&](const NalUnitRange& unit) {
        const uint8_t header = bytes[unit.offset];
        return isParameterSet(codec, header) || isAccessUnitDelimiter(codec, header);
    });
    return units;
}

VideoParameterSets parameterSetsFromHeader(VideoCodec codec, std::span<const uint8_t> header) {
    VideoParameterSets sets;
    sets.codec = codec;
    for (const auto& unit : splitAnnexB(header))
        if (isParameterSet(codec, header[unit.offset]))
            sets.units.emplace_back(header.begin() + ptrdiff_t(unit.offset),
                                    header.begin() + ptrdiff_t(unit.offset + unit.size));
    return sets;
}

} // namespace lumivane
