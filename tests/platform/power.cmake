lumivane_test(NAME power_tests LABEL platform
    SOURCES PowerEventsTest.cpp
    LIBS lumivane_platform Qt6::DBus)
