# The session's display profile, capture start, watchdogs, restarts, wake and path choice, on the
# fake clock with in-memory displays, the synthetic capture and a scripted encoder.
lumivane_test(NAME session_capture_tests LABEL session
    SOURCES DisplayCaptureTest.cpp SessionTestKit.cpp PipelineTestKit.cpp
            "${PROJECT_SOURCE_DIR}/tests/platform/NetTestSupport.cpp"
    LIBS lumivane_session lumivane_test_receiver PkgConfig::FFMPEG)
target_include_directories(session_capture_tests PRIVATE "${PROJECT_SOURCE_DIR}/tests/platform")
