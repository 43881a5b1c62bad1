lumivane_test(NAME power_tests LABEL platform
    SOURCES PowerEventsTest.cpp
    LIBS lumivane_platform Qt6::DBus
    # Each starts a system bus of its own, and Qt connects to the system bus once per process.
    OWN_PROCESS PowerEvents.TheDBusBackendHearsLogindAndTheScreensaver
                PowerEvents.TheLoginSessionsLockIsPostedOnceForEachChange)
