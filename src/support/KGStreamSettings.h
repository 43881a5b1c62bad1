#pragma once
#include "support/RawValueEnum.h"

#include <nlohmann/json_fwd.hpp>

// The small choices that say how one session streams, carried by their case names.
namespace lumivane {

enum class KGDisplayCodecPreference { automatic, h264, hevc };
enum class KGDisplayCaptureSource { desktopMirror, extendedDesktop };
enum class KGInputControlRole { off, senderMaster, receiverMaster };
enum class KGInputGestureMode { native, relayToSlave };

template <> struct EnumCases<KGDisplayCodecPreference> {
    static constexpr std::array<std::pair<KGDisplayCodecPreference, std::string_view>, 3> kCases{{
        {KGDisplayCodecPreference::automatic, "automatic"},
        {KGDisplayCodecPreference::h264, "h264"},
        {KGDisplayCodecPreference::hevc, "hevc"},
    }};
};

template <> struct EnumCases<KGDisplayCaptureSource> {
    static constexpr std::array<std::pair<KGDisplayCaptureSource, std::string_view>, 2> kCases{{
        {KGDisplayCaptureSource::desktopMirror, "desktopMirror"},
        {KGDisplayCaptureSource::extendedDesktop, "extendedDesktop"},
    }};
};

template <> struct EnumCases<KGInputControlRole> {
    static constexpr std::array<std::pair<KGInputControlRole, std::string_view>, 3> kCases{{
        {KGInputControlRole::off, "off"},
        {KGInputControlRole::senderMaster, "senderMaster"},
        {KGInputControlRole::receiverMaster, "receiverMaster"},
    }};
};

template <> struct EnumCases<KGInputGestureMode> {
    static constexpr std::array<std::pair<KGInputGestureMode, std::string_view>, 2> kCases{{
        {KGInputGestureMode::native, "native"},
        {KGInputGestureMode::relayToSlave, "relayToSlave"},
    }};
};

// Whether switching from `oldRole` to `newRole` changes how the pointer is captured: only while
// the receiver draws the pointer and the large cursor is off, and only on a switch into or out of
// senderMaster.
bool changesCursorCaptureMode(KGInputControlRole newRole, KGInputControlRole oldRole, bool largeCursorEnabled,
                              bool receiverDrawsPointer);

// A codec preference on its own is one JSON string holding its case name; decoding anything
// else throws nlohmann::json::type_error.
void to_json(nlohmann::json& j, KGDisplayCodecPreference preference);
void from_json(const nlohmann::json& j, KGDisplayCodecPreference& preference);

} // namespace lumivane
