#include "model/QELDesktopWords.h"

namespace lumivane::QELDesktopWords {

// Each key is written out whole, so the check of the language files sees it.

const char* thisComputerPermissionHint(const QELDesktopPlaces& places, Permissions::Kind kind) {
    const bool reads = kind == Permissions::Kind::inputMonitoring;
    if (places.gnomeWayland)
        return reads ? "app.permission.this_computer_hint.gnome_wayland_input_monitoring"
                     : "app.permission.this_computer_hint.gnome_wayland_accessibility";
    return reads ? "app.permission.this_computer_hint.x11_input_monitoring"
                 : "app.permission.this_computer_hint.x11_accessibility";
}

const char* brightnessNeedsPermission(const QELDesktopPlaces& places) {
    return places.gnomeWayland ? "brightness.needs_permission.gnome_wayland"
                               : "brightness.needs_permission.x11";
}

const char* accessibilityHereBody(const QELDesktopPlaces& places) {
    return places.gnomeWayland ? "sheet.warning.accessibility_here.body.gnome_wayland"
                               : "sheet.warning.accessibility_here.body.x11";
}

const char* listenHereBody(const QELDesktopPlaces& places) {
    return places.gnomeWayland ? "sheet.warning.listen_here.body.gnome_wayland"
                               : "sheet.warning.listen_here.body.x11";
}

const char* thisComputerPermissionMissing(const QELDesktopPlaces& places, Permissions::Kind kind) {
    const bool reads = kind == Permissions::Kind::inputMonitoring;
    if (places.gnomeWayland)
        return reads ? "settings.input.missing_here.gnome_wayland_input_monitoring"
                     : "settings.input.missing_here.gnome_wayland_accessibility";
    return reads ? "settings.input.missing_here.x11_input_monitoring"
                 : "settings.input.missing_here.x11_accessibility";
}

const char* screenRowDone(const QELDesktopPlaces& places) {
    return places.gnomeWayland ? "only_receiver.screen_recording.done.gnome_wayland"
                               : "only_receiver.screen_recording.done.x11";
}

const char* screenRowToDo(const QELDesktopPlaces& places) {
    return places.gnomeWayland ? "only_receiver.screen_recording.todo.gnome_wayland"
                               : "only_receiver.screen_recording.todo.x11";
}

const char* screenPermissionTitle(const QELDesktopPlaces& places) {
    return places.gnomeWayland ? "app.permission.title.gnome_wayland" : "app.permission.title.x11";
}

const char* screenPermissionStatus(const QELDesktopPlaces& places) {
    return places.gnomeWayland ? "phase.status.needs_permission.gnome_wayland"
                               : "phase.status.needs_permission.x11";
}

std::string setupCheckDetail(const QELDesktopPlaces& places, const KGConfigurationCheck& check) {
    if (check.id == "screen_recording" && check.state == KGConfigurationCheckState::passed)
        return places.gnomeWayland ? "sender.diagnostics.screen_recording_granted.gnome_wayland"
                                   : "sender.diagnostics.screen_recording_granted.x11";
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
        return SettingsHelp{"sender.settings_help.displays.title",
                            places.gnomeWayland ? "sender.settings_help.displays.body.gnome_wayland"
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
        return SettingsHelp{"sender.settings_help.keyboard_shortcuts.title",
                            "sender.settings_help.keyboard_shortcuts.body"};
    }
    return std::nullopt;
}

} // namespace lumivane::QELDesktopWords
