lumivane_test(NAME permissions_power_tests LABEL platform
    SOURCES PermissionsAssertionsTest.cpp
    LIBS lumivane_platform)
