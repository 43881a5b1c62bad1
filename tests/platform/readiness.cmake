# What the only-receiver checklist and the viewer watch read of this computer: a built-in panel or
# lid (fixture trees, a private X server), unit states from a stand-in service manager on a private
# bus, and viewer windows on a private X server.
lumivane_test(NAME platform_readiness_tests LABEL platform
    SOURCES ReadinessSourcesTest.cpp
    LIBS lumivane_platform platform_testkit PkgConfig::XCB Qt6::DBus)
set_target_properties(platform_readiness_tests PROPERTIES AUTOMOC ON)
