#include "link/KGMonitorRecords.h"

#include "link/KGMonitorJson.h"

namespace lumivane {

namespace {

template <typename Record> Record read(KGMonitorJsonReader& in);

void write(KGMonitorJsonWriter& out, const KGMonitorHelloReceiver& r) {
    out.field("senderName", r.senderName);
    out.optional("uiLanguage", r.uiLanguage);
    out.optional("capturePreset", r.capturePreset);
    out.optional("captureSource", r.captureSource);
    out.optional("captureWidth", r.captureWidth);
    out.optional("captureHeight", r.captureHeight);
    out.optional("codec", r.codec);
    out.optional("receiverRenderer", r.receiverRenderer);
}
template <> KGMonitorHelloReceiver read(KGMonitorJsonReader& in) {
    KGMonitorHelloReceiver r;
    r.senderName = in.required<std::string>("senderName");
    r.uiLanguage = in.optional<std::string>("uiLanguage");
    r.capturePreset = in.optional<std::string>("capturePreset");
    r.captureSource = in.optional<std::string>("captureSource");
    r.captureWidth = in.optional<int64_t>("captureWidth");
    r.captureHeight = in.optional<int64_t>("captureHeight");
    r.codec = in.optional<std::string>("codec");
    r.receiverRenderer = in.optional<std::string>("receiverRenderer");
    return r;
}

void write(KGMonitorJsonWriter& out, const KGMonitorDisplayProfile& r) {
    out.field("receiverName", r.receiverName);
    out.field("panelWidth", r.panelWidth);
    out.field("panelHeight", r.panelHeight);
    out.field("modeWidth", r.modeWidth);
    out.field("modeHeight", r.modeHeight);
    out.field("refreshRate", r.refreshRate);
    out.field("hiDPI", r.hiDPI);
    out.field("captureWidth", r.captureWidth);
    out.field("captureHeight", r.captureHeight);
    out.optional("supportsHEVCDecode", r.supportsHEVCDecode);
    out.optional("supportsRawNV12", r.supportsRawNV12);
    out.optional("inputMonitoringTrusted", r.inputMonitoringTrusted);
    out.optional("accessibilityTrusted", r.accessibilityTrusted);
    out.optional("supportsNightShift", r.supportsNightShift);
    out.optional("supportsTrueTone", r.supportsTrueTone);
    out.optional("cursorImage", r.cursorImage);
}
template <> KGMonitorDisplayProfile read(KGMonitorJsonReader& in) {
    KGMonitorDisplayProfile r;
    r.receiverName = in.required<std::string>("receiverName");
    r.panelWidth = in.required<int64_t>("panelWidth");
    r.panelHeight = in.required<int64_t>("panelHeight");
    r.modeWidth = in.required<int64_t>("modeWidth");
    r.modeHeight = in.required<int64_t>("modeHeight");
    r.refreshRate = in.required<double>("refreshRate");
    r.hiDPI = in.required<bool>("hiDPI");
    r.captureWidth = in.required<int64_t>("captureWidth");
    r.captureHeight = in.required<int64_t>("captureHeight");
    r.supportsHEVCDecode = in.optional<bool>("supportsHEVCDecode");
    r.supportsRawNV12 = in.optional<bool>("supportsRawNV12");
    r.inputMonitoringTrusted = in.optional<bool>("inputMonitoringTrusted");
    r.accessibilityTrusted = in.optional<bool>("accessibilityTrusted");
    r.supportsNightShift = in.optional<bool>("supportsNightShift");
    r.supportsTrueTone = in.optional<bool>("supportsTrueTone");
    r.cursorImage = in.optional<bool>("cursorImage");
    return r;
}

void write(KGMonitorJsonWriter& out, const KGMonitorCreateSessionAck& r) {
    out.field("accepted", r.accepted);
    out.field("displayName", r.displayName);
    out.field("displayID", r.displayID);
}
template <> KGMonitorCreateSessionAck read(KGMonitorJsonReader& in) {
    KGMonitorCreateSessionAck r;
    r.accepted = in.required<bool>("accepted");
    r.displayName = in.required<std::string>("displayName");
    r.displayID = in.required<uint32_t>("displayID");
    return r;
}

void write(KGMonitorJsonWriter& out, const KGMonitorUILanguageUpdate& r) {
    out.field("uiLanguage", r.uiLanguage);
}
template <> KGMonitorUILanguageUpdate read(KGMonitorJsonReader& in) {
    return {.uiLanguage = in.required<std::string>("uiLanguage")};
}

void write(KGMonitorJsonWriter& out, const KGMonitorHeartbeat& r) {
    out.field("sequence", r.sequence);
}
template <> KGMonitorHeartbeat read(KGMonitorJsonReader& in) {
    return {.sequence = in.required<uint64_t>("sequence")};
}

void write(KGMonitorJsonWriter& out, const KGMonitorTeardown& r) {
    out.field("reason", r.reason);
}
template <> KGMonitorTeardown read(KGMonitorJsonReader& in) {
    return {.reason = in.required<std::string>("reason")};
}

void write(KGMonitorJsonWriter& out, const KGMonitorCursor& r) {
    out.field("x", r.x);
    out.field("y", r.y);
    out.field("width", r.width);
    out.field("height", r.height);
    out.field("visible", r.visible);
    out.field("type", r.type);
    out.field("large", r.large);
    out.optional("image", r.image);
}
template <> KGMonitorCursor read(KGMonitorJsonReader& in) {
    KGMonitorCursor r;
    r.x = in.required<int64_t>("x");
    r.y = in.required<int64_t>("y");
    r.width = in.required<int64_t>("width");
    r.height = in.required<int64_t>("height");
    r.visible = in.required<bool>("visible");
    r.type = in.required<int64_t>("type");
    r.large = in.required<bool>("large");
    r.image = in.optional<uint32_t>("image");
    return r;
}

void write(KGMonitorJsonWriter& out, const KGMonitorInputEvent& r) {
    out.field("kind", r.kind);
    out.optional("dx", r.dx);
    out.optional("dy", r.dy);
    out.optional("scrollX", r.scrollX);
    out.optional("scrollY", r.scrollY);
    out.optional("keyCode", r.keyCode);
}
template <> KGMonitorInputEvent read(KGMonitorJsonReader& in) {
    KGMonitorInputEvent r;
    r.kind = in.required<std::string>("kind");
    r.dx = in.optional<int64_t>("dx");
    r.dy = in.optional<int64_t>("dy");
    r.scrollX = in.optional<int64_t>("scrollX");
    r.scrollY = in.optional<int64_t>("scrollY");
    r.keyCode = in.optional<uint16_t>("keyCode");
    return r;
}

void write(KGMonitorJsonWriter& out, const KGMonitorInputButtonEvent& r) {
    out.field("kind", r.kind);
    out.optional("clickCount", r.clickCount);
}
template <> KGMonitorInputButtonEvent read(KGMonitorJsonReader& in) {
    KGMonitorInputButtonEvent r;
    r.kind = in.required<std::string>("kind");
    r.clickCount = in.optional<int64_t>("clickCount");
    return r;
}

void write(KGMonitorJsonWriter& out, const KGMonitorInputControlMode& r) {
    out.field("mode", r.mode);
}
template <> KGMonitorInputControlMode read(KGMonitorJsonReader& in) {
    return {.mode = in.required<std::string>("mode")};
}

void write(KGMonitorJsonWriter& out, const KGMonitorBrightness& r) {
    out.field("level", r.level);
}
template <> KGMonitorBrightness read(KGMonitorJsonReader& in) {
    return {.level = in.required<double>("level")};
}

void write(KGMonitorJsonWriter& out, const KGMonitorClipboard& r) {
    out.field("text", r.text);
}
template <> KGMonitorClipboard read(KGMonitorJsonReader& in) {
    return {.text = in.required<std::string>("text")};
}

void write(KGMonitorJsonWriter& out, const KGMonitorVolume& r) {
    out.field("level", r.level);
}
template <> KGMonitorVolume read(KGMonitorJsonReader& in) {
    return {.level = in.required<double>("level")};
}

void write(KGMonitorJsonWriter& out, const KGMonitorDisplayTweaks& r) {
    out.field("nightShift", r.nightShift);
    out.field("trueTone", r.trueTone);
}
template <> KGMonitorDisplayTweaks read(KGMonitorJsonReader& in) {
    KGMonitorDisplayTweaks r;
    r.nightShift = in.required<bool>("nightShift");
    r.trueTone = in.required<bool>("trueTone");
    return r;
}

template <typename Record> std::optional<std::string> encodeWith(const Record& record) {
    KGMonitorJsonWriter out;
    write(out, record);
    return out.text();
}

template <typename Record> std::optional<Record> decodeWith(std::span<const uint8_t> payload) {
    auto json = parseMonitorPayload(payload);
    if (json.is_discarded()) return std::nullopt;
    KGMonitorJsonReader in(json);
    std::optional<Record> record = read<Record>(in);
    if (!in.ok()) return std::nullopt;
    return record;
}

} // namespace

#define LUMIVANE_MONITOR_RECORD_CODING(Record)                                                               \
    std::optional<std::string> Record::encode() const {                                                      \
        return encodeWith(*this);                                                                            \
    }                                                                                                        \
    std::optional<Record> Record::decode(std::span<const uint8_t> payload) {                                 \
        return decodeWith<Record>(payload);                                                                  \
    }

LUMIVANE_MONITOR_RECORD_CODING(KGMonitorHelloReceiver)
LUMIVANE_MONITOR_RECORD_CODING(KGMonitorDisplayProfile)
LUMIVANE_MONITOR_RECORD_CODING(KGMonitorCreateSessionAck)
LUMIVANE_MONITOR_RECORD_CODING(KGMonitorUILanguageUpdate)
LUMIVANE_MONITOR_RECORD_CODING(KGMonitorHeartbeat)
LUMIVANE_MONITOR_RECORD_CODING(KGMonitorTeardown)
LUMIVANE_MONITOR_RECORD_CODING(KGMonitorCursor)
LUMIVANE_MONITOR_RECORD_CODING(KGMonitorInputEvent)
LUMIVANE_MONITOR_RECORD_CODING(KGMonitorInputButtonEvent)
LUMIVANE_MONITOR_RECORD_CODING(KGMonitorInputControlMode)
LUMIVANE_MONITOR_RECORD_CODING(KGMonitorBrightness)
LUMIVANE_MONITOR_RECORD_CODING(KGMonitorClipboard)
LUMIVANE_MONITOR_RECORD_CODING(KGMonitorVolume)
LUMIVANE_MONITOR_RECORD_CODING(KGMonitorDisplayTweaks)

#undef LUMIVANE_MONITOR_RECORD_CODING

} // namespace lumivane
