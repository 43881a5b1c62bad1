# Add-ons and capability gating, input roles, the clipboard relay, setup checks and relaunch.
lumivane_test(NAME service_addon_tests LABEL service
    SOURCES KGAddonStoreTest.cpp
    LIBS lumivane_service)

lumivane_test(NAME service_role_tests LABEL service
    SOURCES ServiceInputRolesTest.cpp RelaunchTest.cpp
    LIBS lumivane_service)

# Roles and the clipboard with real sessions against two test receivers.
lumivane_test(NAME service_roles_road_tests LABEL service
    SOURCES ServiceRolesRoadTest.cpp
    LIBS lumivane_service lumivane_test_receiver)
