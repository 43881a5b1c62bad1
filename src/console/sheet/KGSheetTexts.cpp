#include "console/sheet/KGSheetTexts.h"

#include "model/QELDesktopWords.h"
#include "model/QELTexts.h"

namespace lumivane::KGSheetTexts {

namespace {

using L = KGDisplaySenderLanguage;

QString text(L language, std::string_view key) {
    return QELTexts(language)(key);
}

} // namespace

QString connectionTitle(L l) {
    return text(l, "sheet.connection.title");
}

QString outputTitle(L l) {
    return text(l, "sheet.output.title");
}

QString diagnosticsTitle(L l) {
    return text(l, "sheet.diagnostics.title");
}

QString headerSubtitle(L l) {
    return text(l, "sheet.header.subtitle");
}

QString doneButton(L l) {
    return text(l, "sheet.header.done");
}

QString transportTitle(L l) {
    return text(l, "sheet.connection.transport_title");
}

QString interfaceTitle(L l) {
    return text(l, "sheet.connection.interface_title");
}

QString transportDetails(L l) {
    return text(l, "sheet.connection.transport_details");
}

QString interfaceDetails(L l) {
    return text(l, "sheet.connection.interface_details");
}

QString receiverDetails(L l) {
    return text(l, "sheet.connection.receiver_details");
}

QString addressDetails(L l) {
    return text(l, "sheet.connection.address_details");
}

QString addressTooLong(L l, size_t limit) {
    return QELTexts(l)("sheet.connection.address_too_long", {{"limit", std::to_string(limit)}});
}

QString pictureHint(const QELDesktopPlaces& places, L l) {
    return text(l, QELDesktopWords::pictureHint(places));
}

QString soundHint(const QELDesktopPlaces& places, L l) {
    return text(l, QELDesktopWords::soundHint(places));
}

QString roleHint(L l) {
    return text(l, "sheet.input.role_hint");
}

QString renderMatchingHint(L l) {
    return text(l, "sheet.output.render_matching_hint");
}

QString renderMatchingTitle(L l) {
    return text(l, "sheet.output.render_matching_title");
}

QString roleRowTitle(L l) {
    return text(l, "sheet.input.role_row_title");
}

QString gestureRowTitle(L l) {
    return text(l, "sheet.input.gesture_row_title");
}

QString gestureHelp(L l) {
    return text(l, "sheet.input.gesture_help");
}

QString onOff(bool on, L l) {
    return text(l, on ? "sheet.common.on" : "sheet.common.off");
}

QString roleTitle(KGInputControlRole role, L l) {
    switch (role) {
    case KGInputControlRole::off:
        return onOff(false, l);
    case KGInputControlRole::senderMaster:
        return text(l, "sheet.input.role.sender_master");
    case KGInputControlRole::receiverMaster:
        break;
    }
    return text(l, "sheet.input.role.receiver_master");
}

QString gestureTitle(KGInputGestureMode mode, L l) {
    return text(l, mode == KGInputGestureMode::native ? "sheet.input.gesture.native"
                                                      : "sheet.input.gesture.relay");
}

QString warningTitle(Warning w, L l) {
    switch (w) {
    case Warning::listenHere:
        return text(l, "sheet.warning.listen_here.title");
    case Warning::accessibilityThere:
        return text(l, "sheet.warning.accessibility_there.title");
    case Warning::accessibilityHere:
        return text(l, "sheet.warning.accessibility_here.title");
    case Warning::listenThere:
        break;
    }
    return text(l, "sheet.warning.listen_there.title");
}

QString warningBody(Warning w, const QELDesktopPlaces& places, L l, bool unanswered) {
    switch (w) {
    case Warning::listenHere:
        return text(l, QELDesktopWords::listenHereBody(places));
    case Warning::accessibilityThere:
        return text(l, "sheet.warning.accessibility_there.body");
    case Warning::accessibilityHere:
        return text(l, QELDesktopWords::accessibilityHereBody(places, unanswered));
    case Warning::listenThere:
        break;
    }
    return text(l, "sheet.warning.listen_there.body");
}

QString warningAction(Warning w, L l) {
    if (w == Warning::listenHere) return text(l, "sheet.warning.listen_here.action");
    if (w == Warning::accessibilityHere) return text(l, "sheet.warning.accessibility_here.action");
    return {};
}

QString detailsLabel(L l) {
    return text(l, "sheet.diagnostics.details");
}

QString inputPermissionsTitle(L l) {
    return text(l, "sheet.diagnostics.input_permissions_title");
}

QString cablePendingDetail(L l) {
    return text(l, "sheet.diagnostics.cable_pending");
}

} // namespace lumivane::KGSheetTexts
