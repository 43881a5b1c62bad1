# The main window's road as a person walks it: private Avahi, the test receiver with a fixed code,
# the real model, service and session media, and the program's main window on an Xvfb desktop with
# a window manager. Each case has a process of its own: libdbus keeps its first system-bus
# connection, to the first case's private Avahi, for the whole process.
lumivane_test(NAME e2e_main_window_tests LABEL e2e
    SOURCES MainWindowRoadTest.cpp ../service/AvahiSandbox.cpp
    LIBS lumivane_shell lumivane_test_receiver PkgConfig::AVAHI QCoro6::Core Qt6::Test
    DESKTOP NO_PCH SERIAL
    OWN_PROCESS MainWindowRoad.*)
