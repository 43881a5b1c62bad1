lumivane_test(NAME session_tests LABEL session
    SHARDS 2
    SOURCES SessionConnectionTest.cpp SessionEndingTest.cpp SessionTextsTest.cpp
            SessionObserversTest.cpp SessionSecurityTest.cpp SessionControlTest.cpp SessionDialParametersTest.cpp
            PairingCodeTest.cpp
    LIBS lumivane_session session_testkit lumivane_test_receiver)
