# bench_stream: the video road on loopback (synthetic capture → pipeline → encoder → secure link
# → the test receiver's decoder) beside the ffmpeg command-line chain.
add_executable(bench_stream
    ${CMAKE_CURRENT_LIST_DIR}/session/StreamBench.cpp
    ${CMAKE_CURRENT_LIST_DIR}/session/BenchReceivers.cpp
    ${PROJECT_SOURCE_DIR}/tests/session/ReceiverLink.cpp)
target_include_directories(bench_stream PRIVATE ${PROJECT_SOURCE_DIR}/tests/session)
target_link_libraries(bench_stream PRIVATE lumivane_options lumivane_session lumivane_test_receiver PkgConfig::FFMPEG)
