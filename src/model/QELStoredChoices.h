#pragma once
#include "support/KGStreamSettings.h"
#include "support/RawValueEnum.h"

namespace lumivane {

class UserDefaults;

// Extend the desktop onto the receiver or mirror this computer's screen.
enum class QELDisplayMode { extended, mirror };
// Where sound plays.
enum class QELSound { onlyIMac, both, onlyThisMac };
// Who controls whom with keyboard and mouse.
enum class QELInputRole { off, macControlsIMac, iMacControlsMac };

template <> struct EnumCases<QELDisplayMode> {
    static constexpr std::array<std::pair<QELDisplayMode, std::string_view>, 2> kCases{{
        {QELDisplayMode::extended, "extended"},
        {QELDisplayMode::mirror, "mirror"},
    }};
};

template <> struct EnumCases<QELSound> {
    static constexpr std::array<std::pair<QELSound, std::string_view>, 3> kCases{{
        {QELSound::onlyIMac, "onlyIMac"},
        {QELSound::both, "both"},
        {QELSound::onlyThisMac, "onlyThisMac"},
    }};
};

template <> struct EnumCases<QELInputRole> {
    static constexpr std::array<std::pair<QELInputRole, std::string_view>, 3> kCases{{
        {QELInputRole::off, "off"},
        {QELInputRole::macControlsIMac, "macControlsIMac"},
        {QELInputRole::iMacControlsMac, "iMacControlsMac"},
    }};
};

KGInputControlRole engineRole(QELInputRole role);

// The person's choices the model keeps across runs, with their keys and defaults in one place.
struct QELStoredChoices {
    static constexpr const char* kAutoConnectKey = "qel.autoConnect";
    static constexpr const char* kDisplayModeKey = "qel.displayMode";
    static constexpr const char* kSoundOnlyOnIMacKey = "qel.soundOnlyOnIMac";
    static constexpr const char* kSetupFinishedKey = "qel.setupFinished";
    static constexpr const char* kInputRoleKey = "qel.inputRole";
    // Remembered pictures per receiver; their presence means an earlier run finished setup.
    static constexpr const char* kPicturesKey = "qel.pictures";

    bool autoConnect = true;
    QELDisplayMode displayMode = QELDisplayMode::extended;
    bool soundOnlyOnIMac = true;
    bool setupFinished = false;
    QELInputRole inputRole = QELInputRole::off;

    // A value of another type counts as absent.
    static QELStoredChoices read(const UserDefaults& defaults);
};

} // namespace lumivane
