#pragma once
#include "support/KGDisplaySenderLanguage.h"
#include "support/KGStreamSettings.h"

#include <QString>

#include <string_view>

namespace lumivane {

// The settings sheet's texts that live in the code, one wording per console language. Hints that
// point to the program's own surfaces exist in English and Chinese only; English serves the rest.
namespace KGSheetTexts {

// One of a text's five renderings, given in the languages' order (Italian, English, German,
// French, Chinese); the console's in-code texts are written this way.
QString inLanguage(KGDisplaySenderLanguage language, const char* it, const char* en, const char* de,
                   const char* fr, const char* zh);

// A keyed text of the language files in the console language, without values.
QString keyed(std::string_view key, KGDisplaySenderLanguage language);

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
inline constexpr const char* kAddressPrompt = "169.254.x.x / 192.168.x.x";

// Output and input.
QString pictureHint(KGDisplaySenderLanguage language);
QString soundHint(KGDisplaySenderLanguage language);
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
QString warningBody(Warning warning, KGDisplaySenderLanguage language);
// Empty for the warnings about the receiver: they are granted over there.
QString warningAction(Warning warning, KGDisplaySenderLanguage language);

// Diagnostics.
QString detailsLabel(KGDisplaySenderLanguage language);
QString inputPermissionsTitle(KGDisplaySenderLanguage language);
// The pending cable row in English and Chinese; empty where the language file speaks.
QString cablePendingDetail(KGDisplaySenderLanguage language);

} // namespace KGSheetTexts

} // namespace lumivane
