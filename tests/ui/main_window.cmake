# The windows on the offscreen platform: building blocks, phase dispatch, each phase view, the
# pairing view and its rules, the About view, and the screenshots of every phase in both languages.
lumivane_test(NAME ui_tests LABEL ui
    SOURCES UiTestKit.cpp CodeEntryRulesTest.cpp MainViewTest.cpp PhaseViewsTest.cpp
            PairingViewTest.cpp AboutViewTest.cpp MainScreenshotsTest.cpp
    LIBS lumivane_ui Qt6::Test Qt6::GuiPrivate # the offscreen platform's accessibility switch
    GUI)
