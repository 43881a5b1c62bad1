# The status-bar menu on the offscreen platform: its slider rows, the action queue, the menu by
# phase with its submenus, its icon and presence, and its pictures in both languages.
lumivane_test(NAME menu_tests LABEL ui
    SOURCES UiTestKit.cpp MenuTestKit.cpp MenuSliderTest.cpp MenuQueueTest.cpp StatusMenuTest.cpp
            MenuSubmenusTest.cpp MenuScreenshotsTest.cpp
    LIBS lumivane_ui Qt6::Test QCoro6::Core
    GUI)

# The tray icon on a private X server: docked by a test's own XEmbed tray, and without any tray.
lumivane_test(NAME menu_tray_tests LABEL ui
    SOURCES TrayDesktopMain.cpp TrayOnXTest.cpp XEmbedTray.cpp MenuTestKit.cpp UiTestKit.cpp
    LIBS lumivane_ui lumivane_gui_testing PkgConfig::XCB)

# The tray icon over D-Bus: a private session bus with the test's own StatusNotifierWatcher.
lumivane_test(NAME menu_sni_tests LABEL ui
    SOURCES TraySniMain.cpp TraySniTest.cpp SniWatcher.cpp MenuTestKit.cpp UiTestKit.cpp
    LIBS lumivane_ui lumivane_gui_testing Qt6::DBus)
set_target_properties(menu_sni_tests PROPERTIES AUTOMOC ON)

# The program's light and dark look: a private session bus with the test's own desktop portal.
lumivane_test(NAME appearance_tests LABEL ui
    SOURCES TraySniMain.cpp AppearanceTest.cpp FakeColorPortal.cpp UiTestKit.cpp
    LIBS lumivane_ui lumivane_gui_testing Qt6::DBus)
set_target_properties(appearance_tests PROPERTIES AUTOMOC ON)
