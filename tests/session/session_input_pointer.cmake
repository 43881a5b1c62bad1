lumivane_test(NAME session_input_tests LABEL session
    SOURCES KGRelayedPointerTest.cpp KGInputInjectorTest.cpp
    LIBS lumivane_session)

lumivane_test(NAME session_cable_tests LABEL session
    SOURCES KGCableTestTest.cpp SecuredReceiverLink.cpp
    LIBS lumivane_session lumivane_test_receiver)

lumivane_test(NAME session_sound_tests LABEL session
    SOURCES KGSoundTest.cpp SecuredReceiverLink.cpp
    LIBS lumivane_session lumivane_test_receiver)

lumivane_test(NAME session_pointer_tests LABEL session
    SOURCES KGPointerRelayTest.cpp
    LIBS lumivane_session)

lumivane_test(NAME session_x_tests LABEL session
    SOURCES PointerAndInputOnXTest.cpp SecuredReceiverLink.cpp ../platform/XTestWatcher.cpp
    LIBS lumivane_session lumivane_test_receiver PkgConfig::XCB)

lumivane_test(NAME session_media_tests LABEL session
    SOURCES SessionInputSoundTest.cpp SessionTestKit.cpp "${PROJECT_SOURCE_DIR}/tests/platform/NetTestSupport.cpp"
    LIBS lumivane_session lumivane_test_receiver)
target_include_directories(session_media_tests PRIVATE "${PROJECT_SOURCE_DIR}/tests/platform")
