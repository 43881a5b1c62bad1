# Capture of a moving Xvfb screen and H.264 encoding with the project's stand-ins, beside the
# ffmpeg command line doing the same (needs Xvfb and ffmpeg on the PATH); with --source pipewire,
# the same on a headless GNOME compositor's virtual monitor (needs mutter, pipewire, wireplumber).
add_executable(bench_capture_encode
    ${CMAKE_CURRENT_LIST_DIR}/platform/capture_encode/CaptureEncodeBench.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platform/capture_encode/ScreenAnimator.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platform/capture_encode/TimeCodeDecoder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platform/capture_encode/VirtualMonitorSource.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platform/capture_encode/MinimalPipeWireConsumer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platform/capture_encode/WaylandPainter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/session/BenchChild.cpp
    ${PROJECT_SOURCE_DIR}/tests/testing/XvfbServer.cpp
    ${PROJECT_SOURCE_DIR}/tests/testing/MutterSession.cpp
    ${PROJECT_SOURCE_DIR}/tests/testing/TempHome.cpp
    ${PROJECT_SOURCE_DIR}/tests/testing/TiedChild.cpp
    ${PROJECT_SOURCE_DIR}/tests/testing/EventLoop.cpp)
target_include_directories(bench_capture_encode PRIVATE "${PROJECT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_LIST_DIR}/session")
target_link_libraries(bench_capture_encode PRIVATE lumivane_options lumivane_platform lumivane_platform_wayland
    Qt6::Gui Qt6::DBus PkgConfig::FFMPEG PkgConfig::XCB PkgConfig::PIPEWIRE Threads::Threads)

# The capture's conversion of a screen to 4:2:0 alone: its band converter beside libswscale.
add_executable(bench_screen_convert ${CMAKE_CURRENT_LIST_DIR}/platform/capture_encode/ScreenConvertBench.cpp)
target_link_libraries(bench_screen_convert PRIVATE lumivane_options lumivane_platform PkgConfig::FFMPEG
    benchmark::benchmark)
