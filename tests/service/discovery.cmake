# Receiver discovery, local interfaces and the rules of sessions' transports.
lumivane_test(NAME discovery_tests LABEL service
    SOURCES KGDiscoveredReceiverTest.cpp KGReceiverDiscoveryTest.cpp
    LIBS lumivane_service)

lumivane_test(NAME local_interface_tests LABEL service
    SOURCES KGConnectionDiagnosticsTest.cpp KGLocalLinkInterfaceTest.cpp ServiceTestSupport.cpp
    LIBS lumivane_service)

lumivane_test(NAME discovery_avahi_tests LABEL service
    SOURCES AvahiDiscoveryTest.cpp AvahiSandbox.cpp ServiceTestSupport.cpp
    LIBS lumivane_service lumivane_test_receiver PkgConfig::AVAHI)
