# The clipboard stand-in under Xvfb (its own main makes the QGuiApplication).
lumivane_test(NAME pasteboard_tests LABEL platform
    SOURCES QtPasteboardTest.cpp
    LIBS lumivane_platform Qt6::Gui PkgConfig::XCB)
