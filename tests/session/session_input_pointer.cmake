lumivane_test(NAME session_input_tests LABEL session
    SOURCES KGRelayedPointerTest.cpp KGInputInjectorTest.cpp KGInputBindingTest.cpp
    LIBS lumivane_session
    # The input log notes the injection's trust when it changes, against the last one this process
    # logged: these expect the first note of a process.
    OWN_PROCESS Injection.ABindingTypesItsActionBetweenReleasingAndRestoringTheHeldModifiers
                Injection.ASpaceSwitchReportsTheInjectionTrustWhenItChangesAndNotesMissingWorkspacesOnce)

lumivane_test(NAME session_cable_tests LABEL session
    SOURCES KGCableTestTest.cpp
    LIBS lumivane_session session_testkit lumivane_test_receiver)

lumivane_test(NAME session_sound_tests LABEL session
    SOURCES KGSoundTest.cpp
    LIBS lumivane_session session_testkit lumivane_test_receiver)

lumivane_test(NAME session_pointer_tests LABEL session
    SOURCES KGPointerRelayTest.cpp
    LIBS lumivane_session)

lumivane_test(NAME session_x_tests LABEL session
    SOURCES PointerAndInputOnXTest.cpp
    LIBS lumivane_session session_testkit lumivane_test_receiver PkgConfig::XCB)

lumivane_test(NAME session_media_tests LABEL session
    SOURCES SessionInputSoundTest.cpp
    LIBS lumivane_session session_testkit lumivane_test_receiver)

lumivane_test(NAME session_release_x_tests LABEL session
    SOURCES InjectedInputReleaseTest.cpp
    LIBS lumivane_session session_testkit lumivane_test_receiver PkgConfig::XCB)
