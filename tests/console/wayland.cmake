# The console's Permissions window on GNOME's compositor (headless mutter), shown by a probe on Qt's
# Wayland platform.
add_executable(permission_sheet_probe PermissionSheetProbe.cpp)
target_link_libraries(permission_sheet_probe PRIVATE lumivane_options lumivane_testing lumivane_shell)

lumivane_test(NAME console_wayland_tests LABEL console
    SOURCES PermissionSheetWaylandTest.cpp
    LIBS mutter_testkit)
add_dependencies(console_wayland_tests permission_sheet_probe)
