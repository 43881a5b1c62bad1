lumivane_test(NAME display_system_tests LABEL platform
    SOURCES DisplaySystemTest.cpp XvfbDisplaySystemTest.cpp XvfbAccessTest.cpp
    LIBS lumivane_platform PkgConfig::XCB
    # A folder of X sockets of their own, seen by the X servers only when no server started before.
    OWN_PROCESS XvfbSockets.*)
lumivane_test(NAME randr_monitor_tests LABEL platform
    SOURCES RandrMonitorDisplaySystemTest.cpp RandrMonitorRestoreTest.cpp GrowableDesktop.cpp
    LIBS lumivane_platform PkgConfig::XCB)
lumivane_test(NAME randr_output_tests LABEL platform
    SOURCES RandrOutputDisplaySystemTest.cpp SpareOutputDesktop.cpp
    LIBS lumivane_platform PkgConfig::XCB Qt6::Core)
