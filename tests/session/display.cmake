lumivane_test(NAME session_display_tests LABEL session
    SOURCES VirtualDisplaySessionTest.cpp ModeMemoryTest.cpp DisplayQueriesTest.cpp ArrangementMemoryTest.cpp
            DisplayArrangerTest.cpp DisplayReconfigurationTest.cpp VirtualDisplayXvfbTest.cpp
            ArrangementOnRandrTest.cpp ../platform/GrowableDesktop.cpp
    LIBS lumivane_session PkgConfig::XCB QCoro6::Core)
