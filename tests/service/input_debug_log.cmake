# The input debug log as the service's sessions write it, against the test receiver.
lumivane_test(NAME service_input_log_tests LABEL service
    SOURCES ServiceInputDebugLogTest.cpp
    LIBS lumivane_service session_testkit lumivane_test_receiver)
