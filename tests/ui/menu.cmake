# The status-bar menu on the offscreen platform: its slider rows, the action queue, the menu by
# phase with its submenus, its icon and presence, and its pictures in both languages.
lumivane_test(NAME menu_tests LABEL ui
    SOURCES UiTestMain.cpp UiTestKit.cpp MenuSliderTest.cpp
    LIBS lumivane_ui Qt6::Test)
target_compile_definitions(menu_tests PRIVATE LUMIVANE_SHOTS_DIR="${CMAKE_BINARY_DIR}/shots")
