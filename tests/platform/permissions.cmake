lumivane_test(NAME permissions_power_tests LABEL platform
    SOURCES PermissionsAssertionsTest.cpp DesktopAccessTest.cpp
    LIBS lumivane_platform_wayland)

# The desktop's settings program opened for a settings pane.
lumivane_test(NAME desktop_settings_tests LABEL platform
    SOURCES DesktopSystemSettingsTest.cpp
    LIBS lumivane_platform)
