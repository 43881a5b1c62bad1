#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace lumivane {

// Whether a captured frame may go to the encoder: frame packets waiting on the link and frames
// inside the encoder together stay below the packet limit, so a slow link or encoder drops frames
// at capture instead of building latency. Limits clamp to 1...64.
namespace KGVideoQueueBudget {

bool canEncode(int64_t pending, int64_t inFlight, int64_t packetLimit, int64_t encodeLimit);

// The MPVP and MIFEF environment overrides, read afresh each time; any whole decimal integer
// (optional sign) is passed on as it is, anything else gives the default (3 and 5).
int64_t maxPendingVideoPackets();
int64_t maxInFlightEncodeFrames();

// A whole decimal integer with an optional leading sign; absent for anything else, also for a
// value that does not fit.
std::optional<int64_t> parseWholeInteger(std::string_view text);

} // namespace KGVideoQueueBudget

} // namespace lumivane
