# Receiver discovery, local interfaces and the rules of sessions' transports.
lumivane_test(NAME discovery_tests LABEL service
    SOURCES KGDiscoveredReceiverTest.cpp KGReceiverDiscoveryTest.cpp
    LIBS lumivane_service)

lumivane_test(NAME local_interface_tests LABEL service
    SOURCES KGConnectionDiagnosticsTest.cpp KGLocalLinkInterfaceTest.cpp
    LIBS lumivane_service)

# Real DNS-SD: each case starts its own bus and Avahi daemon (or skips, saying why).
lumivane_test(NAME discovery_avahi_tests LABEL service
    SOURCES AvahiDiscoveryTest.cpp ReceiverAdvertisingTest.cpp AvahiSandbox.cpp DecoyAdverts.cpp
    LIBS lumivane_service lumivane_test_receiver PkgConfig::AVAHI
    NO_PCH)
add_dependencies(discovery_avahi_tests lumivane-test-receiver)
