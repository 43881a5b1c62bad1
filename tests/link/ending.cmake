# Endings of real connections against the test receiver on loopback.
lumivane_test(NAME connection_ending_tests LABEL link
    SOURCES QELConnectionEndingTest.cpp
    LIBS lumivane_link link_testkit lumivane_test_receiver)

# Text from a hostile peer on its way to log lines and terminals.
lumivane_test(NAME outside_text_tests LABEL link
    SOURCES OutsideTextTest.cpp
    LIBS lumivane_test_receiver tools_testkit)
