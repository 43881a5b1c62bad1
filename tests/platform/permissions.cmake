lumivane_test(NAME permissions_power_tests LABEL platform
    SOURCES PermissionsAssertionsTest.cpp DesktopAccessTest.cpp
    # The shell for the program's main-thread watch, which measures how long a case holds the thread.
    LIBS lumivane_platform_wayland lumivane_shell
    # Qt connects to the system and session buses once per process; these cases have buses of their own.
    OWN_PROCESS PowerAssertionsOnBuses.*)

# The desktop's settings program opened for a settings pane.
lumivane_test(NAME desktop_settings_tests LABEL platform
    SOURCES DesktopSystemSettingsTest.cpp
    LIBS lumivane_platform)
