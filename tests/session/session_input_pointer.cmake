lumivane_test(NAME session_input_tests LABEL session
    SOURCES KGRelayedPointerTest.cpp KGInputInjectorTest.cpp
    LIBS lumivane_session)
