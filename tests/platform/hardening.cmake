lumivane_test(NAME text_tests LABEL platform
    SOURCES Utf8Test.cpp
    LIBS lumivane_platform)
