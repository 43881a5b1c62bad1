# The app's road on GNOME's Wayland (scripts/app-road --wayland): keys through the compositor's
# remote desktop, its monitors, and a window of a person's that opens on the receiver's display.
add_executable(lumivane-wldriver WaylandDriverMain.cpp ../testing/MutterLayoutNow.cpp)
target_link_libraries(lumivane-wldriver PRIVATE lumivane_options lumivane_platform_wayland)
target_include_directories(lumivane-wldriver PRIVATE ${PROJECT_SOURCE_DIR}/tests)
add_executable(lumivane-wlwindow WaylandWindowMain.cpp)
target_link_libraries(lumivane-wlwindow PRIVATE lumivane_options Qt6::Gui)
# Display sessions on a virtual monitor of GNOME's compositor that nothing paints: each start's
# first picture reaches the test receiver.
lumivane_test(NAME e2e_wayland_first_picture_tests LABEL e2e
    SOURCES WaylandFirstPictureTest.cpp
    LIBS lumivane_sender_demo lumivane_test_receiver mutter_testkit lumivane_platform_wayland PkgConfig::FFMPEG)
