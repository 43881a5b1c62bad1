# The building blocks every window shares: colours only by role, and cards and labels that follow
# the program turning light or dark. Beside them the rules of the whole tree: what each layer may
# include, and CI's format check and skip summary.
lumivane_test(NAME ui_kit_tests LABEL ui
    SOURCES KitTest.cpp LayerIncludesTest.cpp CiScriptsTest.cpp
    LIBS lumivane_ui Qt6::Widgets
    GUI)
