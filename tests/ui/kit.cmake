# The building blocks every window shares: colours only by role, and cards and labels that follow
# the program turning light or dark; no window or console file reaching past its model.
lumivane_test(NAME ui_kit_tests LABEL ui
    SOURCES KitTest.cpp ViewLayerTest.cpp
    LIBS lumivane_ui Qt6::Widgets
    GUI)
