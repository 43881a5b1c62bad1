# The relay, the bridge's server-side modifiers and the service's armed relay on a private X
# server, with a window of this program (xcb platform) beside other clients' windows.
lumivane_test(NAME input_x11_tests LABEL input
    SOURCES XDisplayMain.cpp XClient.cpp X11InputFeedTest.cpp ServerModifiersTest.cpp
    LIBS lumivane_input PkgConfig::XCB Qt6::Gui)

# The service arms the relay for the controlling session; records reach the test receiver.
lumivane_test(NAME input_service_road_tests LABEL input
    SOURCES XDisplayMain.cpp XClient.cpp ServiceRelayRoadTest.cpp
    LIBS lumivane_service lumivane_test_receiver PkgConfig::XCB Qt6::Gui)
