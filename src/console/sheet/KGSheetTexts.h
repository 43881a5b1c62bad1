#pragma once
#include "model/QELDesktopPlaces.h"
#include "support/KGDisplaySenderLanguage.h"
#include "support/KGStreamSettings.h"

#include <QString>

#include <string_view>

namespace lumivane {

// The settings sheet's own texts in the console language, read from the language files' sheet
// keys. Hints that point to the program's own surfaces speak English in every language but Chinese.
namespace KGSheetTexts {

// Frame and connection.
QString connectionTitle(KGDisplaySenderLanguage language);
QString outputTitle(KGDisplaySenderLanguage language);
QString diagnosticsTitle(KGDisplaySenderLanguage language);
QString headerSubtitle(KGDisplaySenderLanguage language);
QString doneButton(KGDisplaySenderLanguage language);
QString transportTitle(KGDisplaySenderLanguage language);
QString interfaceTitle(KGDisplaySenderLanguage language);
QString transportDetails(KGDisplaySenderLanguage language);
QString interfaceDetails(KGDisplaySenderLanguage language);
QString receiverDetails(KGDisplaySenderLanguage language);
QString addressDetails(KGDisplaySenderLanguage language);
// Why a paste or a keystroke that would make the address longer than `limit` characters was not taken.
QString addressTooLong(KGDisplaySenderLanguage language, size_t limit);
inline constexpr const char* kAddressPrompt = "169.254.x.x / 192.168.x.x";

// Output and input. Where picture and sound are changed: the tray menu or the ≡ menu.
QString pictureHint(const QELDesktopPlaces& places, KGDisplaySenderLanguage language);
QString soundHint(const QELDesktopPlaces& places, KGDisplaySenderLanguage language);
QString roleHint(KGDisplaySenderLanguage language);
QString renderMatchingHint(KGDisplaySenderLanguage language);
QString renderMatchingTitle(KGDisplaySenderLanguage language);
QString roleRowTitle(KGDisplaySenderLanguage language);
QString gestureRowTitle(KGDisplaySenderLanguage language);
QString gestureHelp(KGDisplaySenderLanguage language);
QString onOff(bool on, KGDisplaySenderLanguage language);
QString roleTitle(KGInputControlRole role, KGDisplaySenderLanguage language);
QString gestureTitle(KGInputGestureMode mode, KGDisplaySenderLanguage language);

// The four permission warnings: A and B for this computer in control, C and D for the receiver.
enum class Warning { listenHere, accessibilityThere, accessibilityHere, listenThere };
QString warningTitle(Warning warning, KGDisplaySenderLanguage language);
// The body of the warning about this computer names what gives its input here; `unanswered`: it is
// there but does not answer.
QString warningBody(Warning warning, const QELDesktopPlaces& places, KGDisplaySenderLanguage language,
                    bool unanswered = false);
// Empty for the warnings about the receiver: they are granted over there.
QString warningAction(Warning warning, KGDisplaySenderLanguage language);

// Diagnostics.
QString detailsLabel(KGDisplaySenderLanguage language);
QString inputPermissionsTitle(KGDisplaySenderLanguage language);
// The pending cable row, which points at the cable test below it.
QString cablePendingDetail(KGDisplaySenderLanguage language);

} // namespace KGSheetTexts

} // namespace lumivane
