# The relay's decisions and its controller over a fake feed, fake power and the fake clock.
lumivane_test(NAME input_relay_tests LABEL input
    SOURCES KGInputRelayCoreTest.cpp KGInputRelayControllerTest.cpp
    LIBS lumivane_input)
