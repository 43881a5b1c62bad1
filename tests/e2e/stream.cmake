# The whole road: a streaming display session against the test receiver, with real Xvfb displays
# and real encoders.
lumivane_test(NAME e2e_stream_tests LABEL e2e
    SOURCES StreamRoadTest.cpp
    LIBS lumivane_sender_demo lumivane_test_receiver PkgConfig::XCB PkgConfig::FFMPEG
    SERIAL)
# A sender killed while it streams to a spare output of an Xorg dummy server, then started again.
lumivane_test(NAME e2e_killed_sender_tests LABEL e2e
    SOURCES KilledSenderTest.cpp
    LIBS lumivane_sender_demo lumivane_test_receiver PkgConfig::XCB PkgConfig::FFMPEG
    SERIAL)
