# Endings of real connections against the test receiver on loopback.
lumivane_test(NAME connection_ending_tests LABEL link
    SOURCES QELConnectionEndingTest.cpp SecureLinkTestKit.cpp
    LIBS lumivane_link lumivane_test_receiver)
