#pragma once
#include "model/QELDesktopPlaces.h"
#include "platform/Permissions.h"
#include "platform/SettingsPage.h"
#include "service/KGConfigurationDiagnostics.h"

#include <optional>
#include <string>

namespace lumivane {

// The language-file keys of the texts that send a person somewhere on this computer, chosen by
// what its desktop has (QELDesktopPlaces): the X server or GNOME's compositor, GNOME's Settings,
// the tray or the main window's ≡ menu.
namespace QELDesktopWords {

// Where sending input is named, `unanswered` says that GNOME's remote desktop, which takes it, is on
// the session bus but does not answer, as the Permissions window does, rather than that it is not
// running.
//
// After thisComputerPermissionMissing in a shortcut's reply: what to do about this computer's
// accessibility (sending input) or input monitoring (reading it) here.
const char* thisComputerPermissionHint(const QELDesktopPlaces& places, Permissions::Kind kind,
                                       bool unanswered = false);
// Under the brightness keys' switch while sending input is not possible here.
const char* brightnessNeedsPermission(const QELDesktopPlaces& places, bool unanswered = false);
// The session sheet's warning that the receiver cannot control this computer.
const char* accessibilityHereBody(const QELDesktopPlaces& places, bool unanswered = false);
// The session sheet's warning that this computer's keyboard and mouse cannot be read.
const char* listenHereBody(const QELDesktopPlaces& places);
// The connected view's note while the receiver is to control this computer, which does not take
// its keyboard and mouse: that they do not reach it, and why.
const char* receiverInputRefusedNote(const QELDesktopPlaces& places, bool unanswered = false);
// Keyboard & Mouse's row for a permission of this computer that is missing: what does not give it.
// `unanswered`: GNOME's service that gives it is on the session bus but does not answer.
const char* thisComputerPermissionMissing(const QELDesktopPlaces& places, Permissions::Kind kind,
                                          bool unanswered = false);

// What shows this computer's screen to Lumivane (the X display or GNOME's screen cast): the
// only-receiver checklist's row, done or to do; the main window's page and the phase status
// while it cannot. Where the desktop portal shares the screen, the desktop's dialog. `unanswered`:
// GNOME's screen cast is on the session bus but does not answer, said as the Permissions window does.
const char* screenRowDone(const QELDesktopPlaces& places);
const char* screenRowToDo(const QELDesktopPlaces& places, bool unanswered = false);
const char* screenPermissionTitle(const QELDesktopPlaces& places, bool unanswered = false);
// A silent compositor's body says the program goes on once it answers only while `goesOn`.
const char* screenPermissionBody(const QELDesktopPlaces& places, bool unanswered = false, bool goesOn = true);
const char* screenPermissionStatus(const QELDesktopPlaces& places, bool unanswered = false);
// The detail key of a setup check row: a granted row of this computer's screen or input names
// what gives it here; the receiver's rows keep theirs.
std::string setupCheckDetail(const QELDesktopPlaces& places, const KGConfigurationCheck& check);

// The Shortcuts window's opening where no keyboard settings were opened beside it.
const char* shortcutsIntroNoSettings(const QELDesktopPlaces& places);

// Where brightness, volume, picture and sound are changed: the tray menu or the ≡ menu.
const char* levelsHint(const QELDesktopPlaces& places, bool withVolume);
const char* pictureHint(const QELDesktopPlaces& places);
const char* soundHint(const QELDesktopPlaces& places);
// Under a capture that failed for no cause of its own; fills %{picture}.
const char* captureFailedHint(const QELDesktopPlaces& places);

// The only-receiver checklist's button for a sharing service whose state is unknown.
const char* checkSharingButton(const QELDesktopPlaces& places);

// The note a settings button shows where this desktop has no settings program for the page;
// none for the privacy page, which the Permissions window answers for, nor for the keyboard's.
struct SettingsHelp {
    const char* title;
    const char* body;
};
std::optional<SettingsHelp> settingsHelp(SettingsPage page, const QELDesktopPlaces& places);

} // namespace QELDesktopWords

} // namespace lumivane
