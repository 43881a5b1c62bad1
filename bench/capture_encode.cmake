# Capture of a moving Xvfb screen and H.264 encoding with the project's stand-ins, beside the
# ffmpeg command line doing the same (needs Xvfb and ffmpeg on the PATH).
add_executable(bench_capture_encode
    ${CMAKE_CURRENT_LIST_DIR}/platform/capture_encode/CaptureEncodeBench.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platform/capture_encode/ScreenAnimator.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platform/capture_encode/TimeCodeDecoder.cpp
    ${PROJECT_SOURCE_DIR}/tests/testing/XvfbServer.cpp)
target_include_directories(bench_capture_encode PRIVATE "${PROJECT_SOURCE_DIR}/tests")
target_link_libraries(bench_capture_encode PRIVATE lumivane_options lumivane_platform PkgConfig::FFMPEG
    PkgConfig::XCB Threads::Threads)

# The capture's conversion of a screen to 4:2:0 alone: its band converter beside libswscale.
add_executable(bench_screen_convert ${CMAKE_CURRENT_LIST_DIR}/platform/capture_encode/ScreenConvertBench.cpp)
target_link_libraries(bench_screen_convert PRIVATE lumivane_options lumivane_platform PkgConfig::FFMPEG
    benchmark::benchmark)
