# The relay, the bridge's server-side modifiers and the service's armed relay on a private X
# server, with a window of this program (xcb platform) beside other clients' windows.
lumivane_test(NAME input_x11_tests LABEL input
    SOURCES XDisplayMain.cpp XClient.cpp X11InputFeedTest.cpp ServerModifiersTest.cpp
    LIBS lumivane_input PkgConfig::XCB Qt6::Gui)
