#include "TestReceiverSummary.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace lumivane::testreceiver {

void TestReceiverSummary::addControl(const char* name, std::span<const uint8_t> payload) {
    if (controls.size() >= kMaxControls) return;
    const size_t length = std::min(payload.size(), kMaxControlText);
    controls.push_back(std::string(name) + " " +
                       std::string(reinterpret_cast<const char*>(payload.data()), length));
}

std::vector<std::string> TestReceiverSummary::controlsNamed(const std::string& name) const {
    std::vector<std::string> texts;
    const std::string prefix = name + " ";
    for (const auto& entry : controls)
        if (entry.starts_with(prefix)) texts.push_back(entry.substr(prefix.size()));
    return texts;
}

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
        {"steadyFps", steadyFps},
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

std::string TestReceiverSummary::toJsonLine() const {
    return toJson().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace lumivane::testreceiver
