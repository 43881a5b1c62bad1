# The bindings editor on the offscreen platform, with screenshots in English and Chinese.
find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets Test)
lumivane_test(NAME input_editor_tests LABEL input
    SOURCES KGInputBindingsViewTest.cpp
    LIBS lumivane_input_editor Qt6::Widgets Qt6::Test
    GUI)
