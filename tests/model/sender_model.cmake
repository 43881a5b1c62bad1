# The sender model over a service with fake neighbours on the fake clock, under the window tests'
# application on the offscreen platform (the model follows application and window activation).
lumivane_test(NAME sender_model_tests LABEL model
    SOURCES QELSenderModelTest.cpp QELSenderModelChoicesTest.cpp
            QELSenderModelConnectingTest.cpp QELSenderModelPicturesTest.cpp QELSenderModelPairingTest.cpp
            QELSenderModelShortcutsTest.cpp QELSenderModelLoginReportTest.cpp QELSenderModelCableTest.cpp
            QELSenderModelOnlyIMacTest.cpp QELSenderModelWatchMuteTest.cpp
            LocalMutePulseTest.cpp QELSenderModelCaptureCauseTest.cpp StoredChoicesUnwritableTest.cpp
            ReceiverInputOnXTest.cpp
    LIBS lumivane_model lumivane_ui QCoro6::Core Qt6::DBus
    GUI)

# The model with its session dialling the test receiver on loopback.
lumivane_test(NAME sender_model_road_tests LABEL model
    SOURCES QELSenderModelRoadTest.cpp
    LIBS lumivane_model lumivane_test_receiver QCoro6::Core
    GUI)

# The whole road through the model: the test receiver advertised over a private Avahi daemon,
# the real automation, pairing through the model, streaming from an Xvfb display, the tray menu's
# items. Each case has a process of its own: libdbus keeps its first system-bus connection for the
# whole process, so a later case's client would still talk to the first case's bus, gone by then.
lumivane_test(NAME sender_model_e2e_tests LABEL model
    SOURCES QELSenderModelEndToEndTest.cpp ../service/AvahiSandbox.cpp
    LIBS lumivane_model lumivane_ui lumivane_test_receiver lumivane_platform_wayland PkgConfig::AVAHI
         QCoro6::Core Qt6::DBus
    GUI NO_PCH SERIAL
    OWN_PROCESS ModelEndToEnd.*)

# GNOME's compositor silent around a start, and a person's stop by every road: one case of the table
# a process, as above. Its cases mostly wait on the compositor's answer: they need not run alone.
lumivane_test(NAME sender_model_silence_tests LABEL model
    SOURCES QELSenderModelSilenceTest.cpp ../service/AvahiSandbox.cpp
    LIBS lumivane_model lumivane_ui lumivane_test_receiver lumivane_platform_wayland PkgConfig::AVAHI
         QCoro6::Core Qt6::DBus
    GUI NO_PCH
    OWN_PROCESS Silence/ModelSilence.*)

# The brightness keys and URL action over the fake clock, an in-memory display system and a
# recording key grab and HUD.
lumivane_test(NAME model_brightness_tests LABEL model
    SOURCES QELBrightnessTest.cpp
    LIBS lumivane_model QCoro6::Core
    GUI)

# The brightness keys and the HUD's screen on a private X desktop whose screen grows by the
# receiver's RandR monitor.
lumivane_test(NAME model_brightness_x11_tests LABEL model
    SOURCES BrightnessKeysOnXTest.cpp ../platform/GrowableDesktop.cpp ../input/XClient.cpp
    LIBS lumivane_model lumivane_ui QCoro6::Core PkgConfig::XCB Qt6::Gui
    GROWABLE_DESKTOP)
