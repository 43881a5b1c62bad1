lumivane_test(NAME text_tests LABEL platform
    SOURCES Utf8Test.cpp
    LIBS lumivane_platform)

# A program that ends its application while connections cancel, run by app_end_tests.
add_executable(app_end_probe AppEndProbe.cpp)
target_link_libraries(app_end_probe PRIVATE lumivane_options lumivane_platform)

# The ways a program ends: that probe, and the ending signals' handler in a child of its own.
lumivane_test(NAME app_end_tests LABEL platform
    SOURCES AppEndTest.cpp TerminationRestoreTest.cpp
    LIBS lumivane_platform)
add_dependencies(app_end_tests app_end_probe)
