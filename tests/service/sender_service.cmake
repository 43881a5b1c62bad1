# The sender service: its session list, persisted records, per-receiver preferences, engine
# switches, summary texts and the automation's wake signal.
lumivane_test(NAME service_tests LABEL service
    SOURCES KGReceiverPreferenceMigrationTest.cpp QELWakeSignalTest.cpp PersistedSessionTest.cpp
            ServicePersistenceTest.cpp StoredSettingsLoadTest.cpp ServiceSessionListTest.cpp ServiceSwitchesTest.cpp ServicePreferencesTest.cpp
    LIBS lumivane_service QCoro6::Core)

# The service with real sessions against the test receiver on loopback.
lumivane_test(NAME service_road_tests LABEL service
    SOURCES ServiceRoadTest.cpp
    LIBS lumivane_service lumivane_test_receiver)
