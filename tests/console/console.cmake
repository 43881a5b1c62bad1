# The engine console on the offscreen platform: the card's rules and the grid, the console's
# keys in every language file, the window and its cards over a service with fake neighbours, the
# permission assistant, and the console driven over a hand-made model.
lumivane_test(NAME console_tests LABEL console
    SOURCES ../ui/UiTestKit.cpp ConsoleTestKit.cpp ConsoleRulesTest.cpp ConsoleViewTest.cpp
            PermissionAssistantTest.cpp ConsoleShotsTest.cpp ConsoleSurfacesTest.cpp ConsolePreviewRoadTest.cpp
    LIBS lumivane_console lumivane_console_statusitem Qt6::Test
    GUI)
target_include_directories(console_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/../ui")

# The console over real sessions against the test receiver, one streaming through the real
# encoder from an Xvfb display; pictures of the console in both languages.
lumivane_test(NAME console_road_tests LABEL console
    SOURCES ../ui/UiTestKit.cpp ConsoleTestKit.cpp ConsoleRoadTest.cpp
    LIBS lumivane_console lumivane_test_receiver Qt6::Test
    GUI SERIAL)
target_include_directories(console_road_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/../ui")

# GNOME's compositor on a private session bus, silent or answering, as every reader of this
# computer's screen and input sees it, the built program's --permission-status among them.
lumivane_test(NAME compositor_judgement_tests LABEL console
    SOURCES ../ui/UiTestKit.cpp ConsoleTestKit.cpp CompositorJudgementTest.cpp
    LIBS lumivane_console lumivane_platform_wayland QCoro6::Core Qt6::DBus Qt6::Test
    GUI)
target_include_directories(compositor_judgement_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/../ui"
                                                              "${CMAKE_CURRENT_SOURCE_DIR}/../model")
add_dependencies(compositor_judgement_tests lumivane-sender)
