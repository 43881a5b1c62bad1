# The sender model over a service with fake neighbours on the fake clock, under a GUI application
# on the offscreen platform (the model follows application and window activation).
lumivane_test(NAME sender_model_tests LABEL model
    SOURCES ModelTestMain.cpp QELSenderModelTest.cpp QELSenderModelChoicesTest.cpp
            QELSenderModelConnectingTest.cpp QELSenderModelPicturesTest.cpp QELSenderModelPairingTest.cpp
    LIBS lumivane_model QCoro6::Core)

# The model with its session dialling the test receiver on loopback.
lumivane_test(NAME sender_model_road_tests LABEL model
    SOURCES ModelTestMain.cpp QELSenderModelRoadTest.cpp
    LIBS lumivane_model lumivane_test_receiver QCoro6::Core)
