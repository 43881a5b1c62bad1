# The windows on the offscreen platform: building blocks, phase dispatch, each phase view, the
# pairing view and its rules, the About view, and the screenshots of every phase in both languages.
lumivane_test(NAME ui_tests LABEL ui
    SOURCES UiTestMain.cpp UiTestKit.cpp CodeEntryRulesTest.cpp MainViewTest.cpp PhaseViewsTest.cpp
            PairingViewTest.cpp AboutViewTest.cpp MainScreenshotsTest.cpp
    LIBS lumivane_ui Qt6::Test)
target_compile_definitions(ui_tests PRIVATE LUMIVANE_SHOTS_DIR="${CMAKE_BINARY_DIR}/shots")
