# The session's display profile, capture start, watchdogs, restarts, wake and path choice, on the
# fake clock with in-memory displays, the synthetic capture and a scripted encoder; its sound from a
# sound server of the test's own.
lumivane_test(NAME session_capture_tests LABEL session
    SOURCES DisplayCaptureTest.cpp SoundCaptureTest.cpp
    LIBS lumivane_session session_testkit lumivane_test_receiver PkgConfig::FFMPEG)
