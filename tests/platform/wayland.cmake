# GNOME Wayland backends, on a headless mutter with PipeWire (tests/testing/MutterSession).
add_library(mutter_testkit STATIC ../testing/MutterSession.cpp ../testing/MutterLayoutNow.cpp)
target_link_libraries(mutter_testkit PUBLIC lumivane_testing lumivane_platform_wayland Qt6::DBus PRIVATE lumivane_options)

# Holds a virtual monitor's sessions until it is killed, for the test of a crashed owner.
add_executable(wayland_session_probe WaylandSessionProbe.cpp)
target_link_libraries(wayland_session_probe PRIVATE lumivane_options lumivane_platform_wayland)

lumivane_test(NAME wayland_tests LABEL platform
    SHARDS 3
    SOURCES WaylandScreenCastTest.cpp WaylandSessionEndTest.cpp WaylandInputTest.cpp WaylandWindowInputTest.cpp
            WaylandMonitorsTest.cpp WaylandScaledMonitorTest.cpp MutterDisplayConfigTest.cpp
            WaylandBackendsTest.cpp WaylandMissingServiceTest.cpp MutterSilentScreenCastTest.cpp PipeWireDamageTest.cpp PipeWirePictureMemoryTest.cpp PipeWirePictureBuffersTest.cpp
            PipeWireChangedPartsTest.cpp WaylandCapturePacingTest.cpp WaylandStillScreenTest.cpp PortalMirrorTest.cpp PortalPartsTest.cpp
            WaylandFixture.cpp TestPortal.cpp
    LIBS lumivane_platform_wayland mutter_testkit)
# The damage test builds buffers of PipeWire's own types (only its headers, not its -D_REENTRANT,
# which the shared precompiled header was not built with).
target_include_directories(wayland_tests SYSTEM PRIVATE ${PIPEWIRE_INCLUDE_DIRS})
add_dependencies(wayland_tests wayland_session_probe)
# Asked for its --permission-status on the test's compositor.
add_dependencies(wayland_tests lumivane-sender)

# A window on the compositor that reports the input reaching it.
add_executable(wayland_input_probe WaylandInputProbe.cpp)
target_link_libraries(wayland_input_probe PRIVATE lumivane_options Qt6::Gui)
add_dependencies(wayland_tests wayland_input_probe)

# Mirroring through the desktop portal, on xdg-desktop-portal with its wlroots backend over a
# headless sway (tests/platform/PortalDesktop).
lumivane_test(NAME portal_tests LABEL platform
    SOURCES PortalScreenCastTest.cpp PortalDesktop.cpp
    LIBS lumivane_platform_wayland Qt6::DBus)
