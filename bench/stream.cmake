# bench_stream: the video road on loopback (capture → pipeline → encoder → secure link → the test
# receiver's decoder) beside the ffmpeg command-line chain (needs ffmpeg; Xvfb for --source x11).
add_executable(bench_stream
    ${CMAKE_CURRENT_LIST_DIR}/session/StreamBench.cpp
    ${CMAKE_CURRENT_LIST_DIR}/session/BenchReceivers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/session/BenchChild.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platform/capture_encode/ScreenAnimator.cpp
    ${PROJECT_SOURCE_DIR}/tests/session/ReceiverLink.cpp
    ${PROJECT_SOURCE_DIR}/tests/testing/XvfbServer.cpp)
target_include_directories(bench_stream PRIVATE
    "${PROJECT_SOURCE_DIR}/tests" "${PROJECT_SOURCE_DIR}/tests/session"
    "${CMAKE_CURRENT_LIST_DIR}/platform/capture_encode")
target_link_libraries(bench_stream PRIVATE lumivane_options lumivane_session lumivane_test_receiver
    lumivane_platform_sim PkgConfig::FFMPEG PkgConfig::XCB Threads::Threads)
