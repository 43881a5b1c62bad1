lumivane_test(NAME event_system_tests LABEL platform
    SOURCES EventSystemTest.cpp XcbEventSystemTest.cpp
    LIBS lumivane_platform platform_testkit PkgConfig::XCB)

lumivane_test(NAME audio_capture_tests LABEL platform
    SOURCES AudioCaptureTest.cpp
    LIBS lumivane_platform)
