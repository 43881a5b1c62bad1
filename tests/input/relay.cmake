# The relay's decisions and its controller over a fake feed, fake power and the fake clock; the
# local pointer modifier bridge.
lumivane_test(NAME input_relay_tests LABEL input
    SOURCES KGInputRelayCoreTest.cpp KGInputRelayControllerTest.cpp KGLocalPointerModifierBridgeTest.cpp
    LIBS lumivane_input)
