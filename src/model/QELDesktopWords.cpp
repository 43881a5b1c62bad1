#include "model/QELDesktopWords.h"

namespace lumivane::QELDesktopWords {

// Each key is written out whole, so the check of the language files sees it.

namespace {

// X11 (XWayland's too, where no portal shares the screen), GNOME's compositor, or the portal's.
const char* byDesktop(const QELDesktopPlaces& places, const char* x11, const char* gnomeWayland,
                      const char* portal) {
    if (places.gnomeWayland) return gnomeWayland;
    return places.portal ? portal : x11;
}

bool reads(Permissions::Kind kind) {
    return kind == Permissions::Kind::inputMonitoring;
}

// Only GNOME's compositor is judged silent: elsewhere the usual key stands.
bool silentCompositor(const QELDesktopPlaces& places, bool unanswered) {
    return places.gnomeWayland && unanswered;
}

} // namespace

const char* thisComputerPermissionHint(const QELDesktopPlaces& places, Permissions::Kind kind,
                                       bool unanswered) {
    if (!reads(kind) && silentCompositor(places, unanswered))
        return "app.permission.this_computer_hint.gnome_wayland_accessibility_silent";
    if (reads(kind))
        return byDesktop(places, "app.permission.this_computer_hint.x11_input_monitoring",
                         "app.permission.this_computer_hint.gnome_wayland_input_monitoring",
                         "app.permission.this_computer_hint.portal_input_monitoring");
    return byDesktop(places, "app.permission.this_computer_hint.x11_accessibility",
                     "app.permission.this_computer_hint.gnome_wayland_accessibility",
                     "app.permission.this_computer_hint.portal_accessibility");
}

const char* brightnessNeedsPermission(const QELDesktopPlaces& places, bool unanswered) {
    if (silentCompositor(places, unanswered)) return "brightness.needs_permission.gnome_wayland_silent";
    return byDesktop(places, "brightness.needs_permission.x11", "brightness.needs_permission.gnome_wayland",
                     "brightness.needs_permission.portal");
}

const char* accessibilityHereBody(const QELDesktopPlaces& places, bool unanswered) {
    if (silentCompositor(places, unanswered))
        return "sheet.warning.accessibility_here.body.gnome_wayland_silent";
    return byDesktop(places, "sheet.warning.accessibility_here.body.x11",
                     "sheet.warning.accessibility_here.body.gnome_wayland",
                     "sheet.warning.accessibility_here.body.portal");
}

const char* listenHereBody(const QELDesktopPlaces& places) {
    return byDesktop(places, "sheet.warning.listen_here.body.x11",
                     "sheet.warning.listen_here.body.gnome_wayland", "sheet.warning.listen_here.body.portal");
}

const char* receiverInputRefusedNote(const QELDesktopPlaces& places, bool unanswered) {
    if (silentCompositor(places, unanswered))
        return "main.connected.receiver_input_refused.gnome_wayland_silent";
    return byDesktop(places, "main.connected.receiver_input_refused.x11",
                     "main.connected.receiver_input_refused.gnome_wayland",
                     "main.connected.receiver_input_refused.portal");
}

const char* thisComputerPermissionMissing(const QELDesktopPlaces& places, Permissions::Kind kind,
                                          bool unanswered) {
    if (!reads(kind) && silentCompositor(places, unanswered))
        return "settings.input.missing_here.gnome_wayland_accessibility_silent";
    if (reads(kind))
        return byDesktop(places, "settings.input.missing_here.x11_input_monitoring",
                         "settings.input.missing_here.gnome_wayland_input_monitoring",
                         "settings.input.missing_here.portal_input_monitoring");
    return byDesktop(places, "settings.input.missing_here.x11_accessibility",
                     "settings.input.missing_here.gnome_wayland_accessibility",
                     "settings.input.missing_here.portal_accessibility");
}

const char* screenRowDone(const QELDesktopPlaces& places) {
    return byDesktop(places, "only_receiver.screen_recording.done.x11",
                     "only_receiver.screen_recording.done.gnome_wayland",
                     "only_receiver.screen_recording.done.portal");
}

const char* screenRowToDo(const QELDesktopPlaces& places, bool unanswered) {
    if (silentCompositor(places, unanswered))
        return "only_receiver.screen_recording.todo.gnome_wayland_silent";
    return byDesktop(places, "only_receiver.screen_recording.todo.x11",
                     "only_receiver.screen_recording.todo.gnome_wayland",
                     "only_receiver.screen_recording.todo.portal");
}

const char* screenPermissionTitle(const QELDesktopPlaces& places, bool unanswered) {
    if (silentCompositor(places, unanswered)) return "app.permission.title.gnome_wayland_silent";
    return byDesktop(places, "app.permission.title.x11", "app.permission.title.gnome_wayland",
                     "app.permission.title.portal");
}

const char* screenPermissionBody(const QELDesktopPlaces& places, bool unanswered, bool goesOn) {
    if (silentCompositor(places, unanswered))
        return goesOn ? "app.permission.body.gnome_wayland_silent"
                      : "app.permission.body.gnome_wayland_silent_nothing_waits";
    return byDesktop(places, "app.permission.body.x11", "app.permission.body.gnome_wayland",
                     "app.permission.body.portal");
}

const char* screenPermissionStatus(const QELDesktopPlaces& places, bool unanswered) {
    if (silentCompositor(places, unanswered)) return "phase.status.needs_permission.gnome_wayland_silent";
    return byDesktop(places, "phase.status.needs_permission.x11",
                     "phase.status.needs_permission.gnome_wayland", "phase.status.needs_permission.portal");
}

std::string setupCheckDetail(const QELDesktopPlaces& places, const KGConfigurationCheck& check) {
    if (check.state != KGConfigurationCheckState::passed) return check.detailKey;
    if (check.id == "screen_recording")
        return byDesktop(places, "sender.diagnostics.screen_recording_granted.x11",
                         "sender.diagnostics.screen_recording_granted.gnome_wayland",
                         "sender.diagnostics.screen_recording_granted.portal");
    // GNOME's compositor lets no program read the keyboard and mouse: on Wayland, only XWayland
    // can have given that.
    if (check.id == "sender_input_monitoring")
        return places.gnomeWayland || places.portal
                   ? "sender.diagnostics.sender_input_monitoring_granted.xwayland"
                   : "sender.diagnostics.sender_input_monitoring_granted.x11";
    if (check.id == "sender_accessibility")
        return byDesktop(places, "sender.diagnostics.sender_accessibility_granted.x11",
                         "sender.diagnostics.sender_accessibility_granted.gnome_wayland",
                         "sender.diagnostics.sender_accessibility_granted.xwayland");
    return check.detailKey;
}

const char* shortcutsIntroNoSettings(const QELDesktopPlaces& places) {
    return places.gnome ? "sender.shortcuts.intro_no_settings.gnome" : "sender.shortcuts.intro_no_settings";
}

const char* levelsHint(const QELDesktopPlaces& places, bool withVolume) {
    if (places.tray) return withVolume ? "console.card.levels_hint_both" : "console.card.levels_hint_one";
    return withVolume ? "console.card.levels_hint_both.window_menu"
                      : "console.card.levels_hint_one.window_menu";
}

const char* pictureHint(const QELDesktopPlaces& places) {
    return places.tray ? "sheet.output.picture_hint" : "sheet.output.picture_hint.window_menu";
}

const char* soundHint(const QELDesktopPlaces& places) {
    return places.tray ? "sheet.output.sound_hint" : "sheet.output.sound_hint.window_menu";
}

const char* captureFailedHint(const QELDesktopPlaces& places) {
    return places.tray ? "phase.interrupted.hint.capture_failed"
                       : "phase.interrupted.hint.capture_failed.window_menu";
}

const char* checkSharingButton(const QELDesktopPlaces& places) {
    return places.gnome ? "settings.only_receiver.check_sharing.gnome"
                        : "settings.only_receiver.check_sharing";
}

std::optional<SettingsHelp> settingsHelp(SettingsPage page, const QELDesktopPlaces& places) {
    switch (page) {
    case SettingsPage::displays:
        // Where the portal shares the screen, the receiver shows a copy of it: nothing to arrange.
        return SettingsHelp{"sender.settings_help.displays.title",
                            places.gnomeWayland ? "sender.settings_help.displays.body.gnome_wayland"
                            : places.portal     ? "sender.settings_help.displays.body.portal"
                                                : "sender.settings_help.displays.body"};
    case SettingsPage::privacy:
        return std::nullopt;
    case SettingsPage::sharing:
        return SettingsHelp{"sender.settings_help.sharing.title",
                            places.gnome ? "sender.settings_help.sharing.body.gnome"
                                         : "sender.settings_help.sharing.body"};
    case SettingsPage::loginItems:
        return SettingsHelp{"sender.settings_help.login_items.title",
                            "sender.settings_help.login_items.body"};
    case SettingsPage::keyboardShortcuts:
        // Open Shortcuts opens the keyboard settings itself and shows the Shortcuts window, whose
        // opening says where keys are bound (shortcutsIntroNoSettings): no button sends here.
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace lumivane::QELDesktopWords
