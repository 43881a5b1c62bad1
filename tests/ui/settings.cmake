# The settings window on the offscreen platform: its frame and navigation, each pane driven by
# clicks and keys over a real model and service (or a preview model), the reconnect notice, and
# the pictures of every pane in both languages.
lumivane_test(NAME ui_settings_tests LABEL ui
    SOURCES UiTestKit.cpp SettingsViewTest.cpp GeneralSettingsTest.cpp InputSettingsTest.cpp
            AdvancedSettingsTest.cpp OnlyIMacSectionTest.cpp SettingsScreenshotsTest.cpp SettingsButtonsTest.cpp
            SettingsLookTest.cpp
    LIBS lumivane_ui Qt6::Test
    GUI)
