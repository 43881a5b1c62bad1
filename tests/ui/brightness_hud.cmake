# The brightness HUD on the offscreen platform and the fake clock, and the brightness-keys setting
# row, with their screenshots.
lumivane_test(NAME ui_brightness_hud_tests LABEL ui
    SOURCES QELBrightnessHUDTest.cpp QELBrightnessKeysSettingTest.cpp
    LIBS lumivane_ui Qt6::Widgets Qt6::Test
    GUI)
