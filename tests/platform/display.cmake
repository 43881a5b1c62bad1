lumivane_test(NAME display_system_tests LABEL platform
    SOURCES DisplaySystemTest.cpp XvfbDisplaySystemTest.cpp XvfbAccessTest.cpp
    LIBS lumivane_platform PkgConfig::XCB)
