# bench_mirror_latency: an Xvfb screen painted with its time, mirrored by the sender demo (a real
# session) to the test receiver, beside ffmpeg's x11grab chain (needs Xvfb and ffmpeg; runs the
# lumivane-demo program built beside it); with --wayland also a headless GNOME compositor's monitor
# (needs mutter, pipewire and wireplumber).
add_executable(bench_mirror_latency
    ${CMAKE_CURRENT_LIST_DIR}/session/MirrorLatencyBench.cpp
    ${CMAKE_CURRENT_LIST_DIR}/session/BenchReceivers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/session/BenchChild.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platform/capture_encode/ScreenAnimator.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platform/capture_encode/WaylandPainter.cpp
    ${PROJECT_SOURCE_DIR}/tests/testing/XvfbServer.cpp
    ${PROJECT_SOURCE_DIR}/tests/testing/MutterSession.cpp
    ${PROJECT_SOURCE_DIR}/tests/testing/TempHome.cpp
    ${PROJECT_SOURCE_DIR}/tests/testing/TiedChild.cpp)
target_include_directories(bench_mirror_latency PRIVATE
    "${PROJECT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_LIST_DIR}/platform/capture_encode")
target_link_libraries(bench_mirror_latency PRIVATE lumivane_options lumivane_platform lumivane_platform_sim lumivane_support
    lumivane_test_receiver Qt6::Gui Qt6::DBus PkgConfig::FFMPEG PkgConfig::XCB Threads::Threads)
add_dependencies(bench_mirror_latency lumivane-demo)
