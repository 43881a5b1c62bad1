# The automation: URL and launch actions, the attempt, the loop, the sleep gate and the bridge
# redial on the fake clock.
lumivane_test(NAME automation_tests LABEL service
    SOURCES AutomationActionsTest.cpp AutomationLoopTest.cpp
    LIBS lumivane_service QCoro6::Core)

# The automation dialling the test receiver on loopback.
lumivane_test(NAME automation_road_tests LABEL service
    SHARDS 2
    SOURCES AutomationRoadTest.cpp
    LIBS lumivane_service lumivane_test_receiver QCoro6::Core)
