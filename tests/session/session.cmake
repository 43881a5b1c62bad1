lumivane_test(NAME session_tests LABEL session
    SOURCES SessionTestKit.cpp SessionConnectionTest.cpp SessionEndingTest.cpp SessionTextsTest.cpp
            SessionObserversTest.cpp SessionSecurityTest.cpp SessionControlTest.cpp
            "${PROJECT_SOURCE_DIR}/tests/platform/NetTestSupport.cpp"
    LIBS lumivane_session lumivane_test_receiver)
target_include_directories(session_tests PRIVATE "${PROJECT_SOURCE_DIR}/tests/platform")
