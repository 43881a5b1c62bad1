# Receiver discovery, local interfaces and the rules of sessions' transports.
lumivane_test(NAME discovery_tests LABEL service
    SOURCES KGDiscoveredReceiverTest.cpp KGReceiverDiscoveryTest.cpp
    LIBS lumivane_service)

lumivane_test(NAME local_interface_tests LABEL service
    SOURCES KGConnectionDiagnosticsTest.cpp KGLocalLinkInterfaceTest.cpp
    LIBS lumivane_service)

# Real DNS-SD: each case starts its own bus and Avahi daemon (or skips, saying why). Each case has
# a process of its own: libdbus keeps its first system-bus connection for the whole process, so a
# later case's client would still talk to the first case's bus, gone by then.
# The thread-sanitizer build runs it too (THREADS): the discovery's own thread is met only here.
lumivane_test(NAME discovery_avahi_tests LABEL service THREADS
    SOURCES AvahiDiscoveryTest.cpp ReceiverAdvertisingTest.cpp AvahiSandbox.cpp DecoyAdverts.cpp
    LIBS lumivane_service lumivane_test_receiver PkgConfig::AVAHI Qt6::DBus
    NO_PCH
    OWN_PROCESS AvahiDiscovery.* CrowdedAvahiDiscovery.* NarrowAvahiDiscovery.* ReceiverAdvertising.*
                 AvahiSandboxEnd.*)
add_dependencies(discovery_avahi_tests lumivane-test-receiver)
