#include "TestReceiverSummary.h"

namespace lumivane::testreceiver {

void TestReceiverSummary::addViolation(std::string text) {
    ++violationCount;
    if (violations.size() < kMaxViolations) violations.push_back(std::move(text));
}

nlohmann::json TestReceiverSummary::toJson() const {
    auto optional = [](const auto& value) -> nlohmann::json {
        if (value) return *value;
        return nullptr;
    };
    return {
        {"security", security},
        {"connections", connections},
        {"secured", secured},
        {"pairings", pairings},
        {"resumes", resumes},
        {"wrongCodes", wrongCodes},
        {"codesOffered", codesOffered},
        {"lastSecureFailure", lastSecureFailure},
        {"peerName", optional(peerName)},
        {"senderName", optional(senderName)},
        {"codec", optional(codec)},
        {"hellos", hellos},
        {"profilesSent", profilesSent},
        {"acknowledgements", acknowledgements},
        {"parameterSets", parameterSets},
        {"frames", frames},
        {"rawFrames", rawFrames},
        {"keyFrames", keyFrames},
        {"videoBytes", videoBytes},
        {"decodedFrames", decodedFrames},
        {"decodeErrors", decodeErrors},
        {"decodedWidth", decodedWidth},
        {"decodedHeight", decodedHeight},
        {"decodedFormat", decodedFormat},
        {"pngsWritten", pngsWritten},
        {"fps", fps},
        {"bitRate", bitRate},
        {"gaps", gaps},
        {"maxGapMs", maxGapMs},
        {"heartbeats", heartbeats},
        {"firstHeartbeat", optional(firstHeartbeat)},
        {"lastHeartbeat", optional(lastHeartbeat)},
        {"heartbeatOutOfOrder", heartbeatOutOfOrder},
        {"soundPackets", soundPackets},
        {"soundBytes", soundBytes},
        {"soundSeconds", soundSeconds()},
        {"pointerPackets", pointerPackets},
        {"pointerImages", pointerImages},
        {"fillerPackets", fillerPackets},
        {"fillerBytes", fillerBytes},
        {"controlPackets", controlPackets},
        {"unsealedRejected", unsealedRejected},
        {"teardownReceived", optional(teardownReceived)},
        {"violationCount", violationCount},
        {"violations", violations},
        {"lastError", lastError},
    };
}

} // namespace lumivane::testreceiver
