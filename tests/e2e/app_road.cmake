# The app's road: the program a person installs and uses, driven through XTest on a private desktop
# against the test receiver (scripts/app-road). One road at a time: each streams in real time.
lumivane_test(NAME e2e_app_road_tests LABEL e2e
    SOURCES AppRoadTest.cpp
    LIBS nlohmann_json::nlohmann_json
    SERIAL)
# What the road runs and installs.
add_dependencies(e2e_app_road_tests lumivane-sender lumivane-test-receiver lumivane-xdriver lumivane-wldriver lumivane-wlwindow lumivane_icons
    lumivane_languages lumivane_addons lumivane_licenses)
